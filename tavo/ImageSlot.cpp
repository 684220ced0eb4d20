// Slot records and the slot commands that need no window.
#include "ImageSlot.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "TavoModule.h"
#include "common/BitmapFile.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "common/OpfImageSet.h"
#include "platform/SafeFile.h"
#include "platform/UriList.h"

namespace {

// Turns slot records into picture bytes, drawn images and descriptive text, and changes the slot
// table. An empty SourcePath marks an empty slot, whatever the other fields hold. SlotPictureOf
// maps a record to a file and an offset for both reading and drawing, while bitmap slots take
// their own way through ReadIconPicture. Slot numbers coming from outside pass InRange before they
// index the table.
bool InRange(int n) { return n >= 0 && n < kSlotCount; }

std::string UpperAscii(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for the negative values
    // that non-ASCII bytes have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

bool IsEmptySlot(const ImageSlot& slot) { return slot.SourcePath.empty(); }

SlotPicture SlotPictureOf(const ImageSlot& slot) {
    if (IsEmptySlot(slot)) return {NullPicturePath(), 0};
    switch (slot.SlotSource) {
        case kSlotFromSnack: return {slot.SourcePath, kSnackIconPairOffset};
        case kSlotFromBitmap: return {slot.SourcePath, 0};
        default:
            // SourceIndex counts from 0 but the lookup counts from 1: a slot with SourceIndex 0
            // asks for image 1.
            return {slot.SourcePath,
                    GetOpfImageOffset(slot.SourcePath, static_cast<std::int16_t>(slot.SourceIndex + 1))};
    }
}

IconPicture SlotPictureFile(const ImageSlot& slot) {
    if (!IsEmptySlot(slot) && slot.SlotSource == kSlotFromBitmap) return ReadIconPicture(slot.SourcePath);
    const SlotPicture picture = SlotPictureOf(slot);
    // A negative offset becomes size 0, which skips the read and ends in the error text below.
    const std::int32_t size = picture.Offset < 0 ? 0 : GetBitmapFileSize(picture.Path, picture.Offset);
    const auto file = size <= 0 ? std::nullopt : platform::ReadRegularFile(picture.Path, kMaxPictureFileBytes);
    // The sum is taken in 64 bits so that a large offset plus size cannot overflow. Offset 1000
    // with size 500 needs a file of at least 1500 bytes; a shorter one would put the copy below
    // past the buffer's end.
    if (!file || static_cast<std::int64_t>(file->size()) < static_cast<std::int64_t>(picture.Offset) + size)
        return {{}, "画像が見つからないか、壊れています。"};
    const auto from = file->begin() + picture.Offset;
    return {std::vector<std::uint8_t>(from, from + size), ""};
}

bool DrawSlotPicture(const ImageSlot& slot, std::int32_t magnification, QImage& picture) {
    // The empty test comes first, so a slot without a path draws the null picture even if its
    // SlotSource says bitmap.
    if (IsEmptySlot(slot) || slot.SlotSource != kSlotFromBitmap) {
        const SlotPicture at = SlotPictureOf(slot);
        return DrawBitmapFromFile(at.Path, at.Offset, magnification, picture);
    }
    const IconPicture converted = ReadIconPicture(slot.SourcePath);
    return converted.Why.empty() && DrawBitmapFromMemory(converted.Bytes, magnification, picture);
}

void ResetSlots(ImageSlotTable& slots) { slots.fill(ImageSlot{}); }

int OpfEntryCountForSlots(const std::string& setPath) {
    OpfImageSet header;
    if (!ReadOpfHeader(setPath, header)) return 0;
    // The count comes from the file's header, so it is held to the table's range: -1 gives 0, and
    // a set larger than the table gives kSlotCount.
    return std::clamp(header.ImageCount, 0, kSlotCount);
}

// `index` counts from 0: with entryCount 3, indexes 0 to 2 fill the slot and 3 blanks it. Either
// way the whole record is replaced.
void AssignSlotFromOpf(ImageSlot& slot, const std::string& setPath, int index, int entryCount) {
    // Entries the set does not have stay blank rather than pointing at offsets the set never wrote.
    if (index < entryCount) slot = ImageSlot{kSlotFromOpf, setPath, static_cast<std::int16_t>(index)};
    else slot = ImageSlot{};
}

std::optional<std::string> DroppedSlotFile(std::string_view uriList) {
    std::vector<std::string> paths = platform::LocalPathsOfUriList(uriList);
    if (paths.empty()) return std::nullopt;
    // Only the first local path counts; further files of the same drop are left out.
    return std::move(paths.front());
}

DropOutcome DropFileOnSlot(ImageSlotTable& slots, int n, const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a failed file query count as "not a regular file" instead of
    // throwing.
    if (!InRange(n) || path.empty() || !std::filesystem::is_regular_file(path, ec)) return DropOutcome::Ignored;
    const std::string extension = UpperAscii(GetExtension(path));
    std::int16_t kind = 0;
    if (extension == "PAC") {
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || size > kMaxSnackFileSize) return DropOutcome::Ignored;
        kind = kSlotFromSnack;
    } else if (extension == "BMP" || extension == "PNG") {
        // The picture is read here only as a test, and its bytes are dropped. The slot keeps just
        // the path, so SlotPictureFile and DrawSlotPicture read the file again.
        const IconPicture picture = ReadIconPicture(path);
        if (!picture.Why.empty()) {
            ShowMessage(std::string(kBitmapRefusedMessage) + "\r\n\r\n" + path + "\r\n" + picture.Why, kTavoTitle,
                        MsgIcon::Exclamation);
            return DropOutcome::Refused;
        }
        kind = kSlotFromBitmap;
    } else {
        return DropOutcome::Ignored;
    }
    // The table is first touched here, after every check, so an ignored or refused drop leaves the
    // slot's former picture in place.
    slots[static_cast<std::size_t>(n)].SlotSource = kind;
    slots[static_cast<std::size_t>(n)].SourcePath = path;
    return DropOutcome::Accepted;
}

void SwapSlots(ImageSlotTable& slots, int m, int n) {
    if (InRange(m) && InRange(n)) std::swap(slots[static_cast<std::size_t>(m)], slots[static_cast<std::size_t>(n)]);
}

std::string SlotInformationText(const ImageSlotTable& slots, int n) {
    std::string text = "画像" + std::to_string(n) + "\r\n\r\n";
    if (!InRange(n)) return text + "設定画像なし";
    const ImageSlot& slot = slots[static_cast<std::size_t>(n)];
    if (IsEmptySlot(slot)) return text + "設定画像なし";
    text += "ファイル名:" + slot.SourcePath;
    // The index is shown as stored, counting from 0.
    if (slot.SlotSource == kSlotFromOpf) text += "\r\nIndex #:" + std::to_string(slot.SourceIndex);
    return text;
}
