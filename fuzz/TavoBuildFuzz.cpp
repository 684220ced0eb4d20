// Tavo building a set from an input that serves as image set, snack and picture file at once, and an
// append onto the input as a set. A build either writes a complete set of twelve readable pairs or leaves
// the target as it was; an append never changes a byte of the pairs the set already holds.
#include "FuzzSupport.h"
#include "common/BitmapFile.h"
#include "common/OpfImageSet.h"
#include "platform/ProgramInfo.h"
#include "tavo/TavoCommands.h"

#include <algorithm>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The program folder with the blank picture and mask, made once.
void MakeProgramFolder() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::string folder = fuzz::FreshFolder("bin");
    platform::SetProgramInfoForTesting(folder.substr(0, folder.size() - 1), "tavo");
    const Bytes picture = MakeBitmap8(16, 16, {}, {});
    const Bytes mask = MakeBitmap1(16, 16, {});
    fuzz::WriteScratch("bin/null.bin", picture.data(), picture.size());
    fuzz::WriteScratch("bin/nullmask.bin", mask.data(), mask.size());
}

std::int32_t Int32At(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MakeProgramFolder();
    const std::string set = fuzz::WriteScratch("source.opf", data, size);
    const std::string snack = fuzz::WriteScratch("source.pac", data, size);
    const std::string picture = fuzz::WriteScratch("source.bmp", data, size);
    ImageSlotTable table{};
    for (int i = 0; i < kSlotCount; ++i) {
        ImageSlot& slot = table[static_cast<std::size_t>(i)];
        switch (i % 4) {
            case 0: slot = ImageSlot{kSlotFromOpf, set, static_cast<std::int16_t>(i / 4)}; break;
            case 1: slot = ImageSlot{kSlotFromSnack, snack, 0}; break;
            case 2: slot = ImageSlot{kSlotFromBitmap, picture, 0}; break;
            default: break;  // empty
        }
    }
    const std::string target = fuzz::WriteScratch("target.opf", data, std::min<std::size_t>(size, 600));
    const Bytes before = fuzz::ReadAll(target);
    if (BuildImageSet(table, "fuzz", target).empty()) {
        OpfImageSet header;
        if (!ReadOpfHeader(target, header) || header.ImageCount != kSlotCount) fuzz::Fail("a made set without twelve pairs");
        for (std::int16_t n = 1; n <= kSlotCount; ++n)
            if (GetOpfImageOffset(target, n) < 0) fuzz::Fail("a made set with an unreadable pair");
    } else if (fuzz::ReadAll(target) != before) {
        fuzz::Fail("a failed build changed the target");
    }

    // An append onto the input: the pairs it holds stay byte for byte.
    const Bytes old(data, data + size);
    const Bytes blank = MakeBitmap8(16, 16, {}, {});
    const Bytes mask = MakeBitmap1(16, 16, {});
    const std::string blankPath = fuzz::WriteScratch("blank.bmp", blank.data(), blank.size());
    const std::string maskPath = fuzz::WriteScratch("mask.bmp", mask.data(), mask.size());
    const std::int16_t count = AppendOpfImageFromFiles(blankPath, maskPath, set);
    const Bytes after = fuzz::ReadAll(set);
    if (count < 0) {
        if (after != old) fuzz::Fail("a refused append changed the set");
    } else if (count > 1) {
        const std::int32_t oldEnd = Int32At(old, 260 + 4 * static_cast<std::size_t>(count - 1));
        if (oldEnd < 516 || static_cast<std::size_t>(oldEnd) > old.size() ||
            !std::equal(old.begin() + 516, old.begin() + oldEnd, after.begin() + 516))
            fuzz::Fail("an append overwrote the set's own pairs");
    }
    return 0;
}
