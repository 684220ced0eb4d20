// Building image sets by appending pairs, copying pairs between sets and snacks, and refusing sets and
// bitmaps that lie about their sizes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/BitmapFile.h"
#include "common/OpfImageSet.h"
#include "platform/Cp932.h"
#include "tests/support/TempDir.h"

namespace {

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps each byte as
// stored, which the size and offset checks rely on.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening truncates, so a path can be reused for the next case without old bytes showing past the
// new end. The temporary stream closes with the statement.
void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Bytes(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// Reads low byte first: 04 02 00 00 gives 4 + 2 * 256 = 516. The cast through unsigned char keeps
// a byte of 0x80 or more from being sign-extended over the higher bytes.
std::int32_t Int32At(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Overwrites four bytes in place, low byte first; the string must already reach at + 4.
void PutInt32(std::string& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A 16 x 16 picture whose pixels depend on `seed`, so that pairs can be told apart.
std::string Picture(int seed) {
    std::array<std::uint32_t, 256> palette{};
    for (std::size_t i = 0; i < 256; ++i) palette[i] = static_cast<std::uint32_t>(i * 0x010203u + static_cast<std::uint32_t>(seed));
    std::vector<std::uint8_t> pixels(256);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(seed));
    return Bytes(MakeBitmap8(16, 16, palette, pixels));
}

// The pattern repeats every three seeds, so seeds 3 and 9 share one mask and only their pictures
// tell those pairs apart.
std::string Mask(int seed) {
    std::vector<std::uint8_t> bits(256);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>((i + static_cast<std::size_t>(seed)) % 3 == 0);
    return Bytes(MakeBitmap1(16, 16, bits));
}

// A snack-shaped file: 904 leading bytes, then the icon pair, then a few trailing bytes.
std::string Snack(int seed) { return std::string(904, 'x') + Picture(seed) + Mask(seed) + "tail"; }

struct Files {
    std::filesystem::path picture, mask;
};

Files WritePair(const TempDir& temp, int seed) {
    Files f{temp / ("p" + std::to_string(seed) + ".bmp"), temp / ("m" + std::to_string(seed) + ".bmp")};
    Write(f.picture, Picture(seed));
    Write(f.mask, Mask(seed));
    return f;
}

}  // namespace

TEST(MatomeBmpModule, TwelveBlankPairsMakeTheDescribedSet) {
    TempDir temp{"opf12"};
    const Files blank = WritePair(temp, 0);
    // Headers of 14 + 40 bytes, 256 palette entries of 4 and 16 * 16 pixels make 1334. The mask
    // has 2 entries and 16 rows padded to 4 bytes: 54 + 8 + 64 = 126. A pair is therefore 1460
    // bytes, the step between the offsets below.
    ASSERT_EQ(Picture(0).size(), 1334u);
    ASSERT_EQ(Mask(0).size(), 126u);
    const auto set = temp / "blank.opf";
    // The name goes in first and leaves a file of just 256 bytes, so the first append has to add
    // the count and the offset table itself.
    ASSERT_EQ(WriteOpfDataName(set.string(), "くま"), "");
    EXPECT_EQ(std::filesystem::file_size(set), 256u);
    for (int k = 1; k <= 12; ++k)
        ASSERT_EQ(AppendOpfImageFromFiles(blank.picture.string(), blank.mask.string(), set.string()), k);

    const std::string b = ReadAll(set);
    // 516 + 12 * 1460 = 18036: 256 bytes of name, a 4-byte count, 64 offsets of 4 bytes, then the
    // pairs.
    ASSERT_EQ(b.size(), 18036u);
    EXPECT_EQ(ReadOpfDataName(set.string()), "くま");
    EXPECT_EQ(Int32At(b, 256), 12);
    // Slot k holds the start of pair k + 1, and slot 12 the end of the last pair, 18036; the slots
    // behind it must be zero.
    for (std::size_t k = 0; k < 64; ++k)
        EXPECT_EQ(Int32At(b, 260 + 4 * k), k <= 12 ? static_cast<std::int32_t>(516 + k * 1460) : 0) << k;
    for (std::int16_t n = 1; n <= 12; ++n) {
        const std::int32_t at = GetOpfImageOffset(set.string(), n);
        EXPECT_EQ(at, 516 + (n - 1) * 1460);
        EXPECT_EQ(b.substr(static_cast<std::size_t>(at), 1460), Picture(0) + Mask(0));
    }
    // Pairs are numbered from 1 here, so 0 is refused just as 13 is.
    for (std::int16_t n : {std::int16_t{0}, std::int16_t{13}, std::int16_t{-1}})
        EXPECT_EQ(GetOpfImageOffset(set.string(), n), -1) << n;
}

TEST(MatomeBmpModule, AppendToMissingFileAndToAFullTable) {
    TempDir temp{"opffull"};
    const Files pair = WritePair(temp, 3);
    const auto set = temp / "new.opf";
    EXPECT_EQ(AppendOpfImageFromFiles(pair.picture.string(), pair.mask.string(), set.string()), 1);
    EXPECT_EQ(ReadOpfDataName(set.string()), "");
    EXPECT_EQ(GetOpfImageOffset(set.string(), 1), 516);
    EXPECT_EQ(std::filesystem::file_size(set), 516u + 1460u);

    // With n pairs the table uses n + 1 of its 64 slots, the extra one for the end offset, so 63
    // pairs are the most it can hold.
    for (int k = 2; k <= 63; ++k)
        ASSERT_EQ(AppendOpfImageFromFiles(pair.picture.string(), pair.mask.string(), set.string()), k);
    const std::string full = ReadAll(set);
    EXPECT_EQ(Int32At(full, 260 + 4 * 63), static_cast<std::int32_t>(full.size()));
    EXPECT_EQ(AppendOpfImageFromFiles(pair.picture.string(), pair.mask.string(), set.string()), -1);
    EXPECT_EQ(AppendOpfImageFromOpf(set.string(), set.string(), 0), -1);
    EXPECT_EQ(ReadAll(set), full);
}

TEST(MatomeBmpModule, PairsCopyByteForByteBetweenSetsAndSnacks) {
    TempDir temp{"opfcopy"};
    const auto source = temp / "source.opf";
    for (int seed = 1; seed <= 3; ++seed) {
        const Files f = WritePair(temp, seed);
        ASSERT_EQ(AppendOpfImageFromFiles(f.picture.string(), f.mask.string(), source.string()), seed);
    }
    const auto snack = temp / "snack.pac";
    Write(snack, Snack(9));

    const auto target = temp / "target.opf";
    // This index counts from 0, unlike the one of GetOpfImageOffset, so 2 takes the third pair,
    // seed 3. The return value is the pair's number in the target, counted from 1.
    ASSERT_EQ(AppendOpfImageFromOpf(source.string(), target.string(), 2), 1);
    ASSERT_EQ(AppendOpfImageFromSnack(snack.string(), target.string()), 2);
    ASSERT_EQ(AppendOpfImageFromOpf(source.string(), target.string(), 0), 3);
    EXPECT_EQ(AppendOpfImageFromOpf(source.string(), target.string(), 3), -1);  // the source has three
    EXPECT_EQ(AppendOpfImageFromOpf(source.string(), target.string(), -1), -1);

    const std::string b = ReadAll(target);
    // Neither the 904 leading bytes nor the tail of the snack come along, and the two refused
    // copies have left nothing behind the third pair.
    EXPECT_EQ(b.substr(516), Picture(3) + Mask(3) + Picture(9) + Mask(9) + Picture(1) + Mask(1));
    EXPECT_EQ(Int32At(b, 256), 3);
}

TEST(MatomeBmpModule, DataNamesAreCutAtACharacterBoundaryAndLeaveTheRestAlone) {
    TempDir temp{"opfname"};
    const auto set = temp / "set.opf";
    const Files pair = WritePair(temp, 5);
    ASSERT_EQ(AppendOpfImageFromFiles(pair.picture.string(), pair.mask.string(), set.string()), 1);
    const std::string before = ReadAll(set);

    struct Case {
        std::string name;
        std::string storedBytes;
    };
    const std::string kuma = platform::ToCp932("く");  // two bytes
    std::string kumas;
    for (int i = 0; i < 200; ++i) kumas += "く";
    // At most 255 bytes are stored, so a zero byte ends the name even at full length.
    const Case cases[] = {
        {"", ""},
        {std::string(255, 'A'), std::string(255, 'A')},
        {std::string(300, 'B'), std::string(255, 'B')},
        {"a" + kumas, "a" + platform::ToCp932(kumas).substr(0, 254)},  // 1 + 127 * 2 = 255 bytes
        {kumas, platform::ToCp932(kumas).substr(0, 254)},             // the 128th character would split
    };
    for (const Case& c : cases) {
        ASSERT_EQ(WriteOpfDataName(set.string(), c.name), "");
        const std::string b = ReadAll(set);
        std::string area = c.storedBytes;
        // The cases share one file, so the zero padding also demands that a longer earlier name is
        // wiped: the last name has 254 bytes and follows one of 255.
        area.resize(256, '\0');
        EXPECT_EQ(b.substr(0, 256), area) << c.name.size();
        EXPECT_EQ(b.substr(256), before.substr(256));
        EXPECT_EQ(platform::ToCp932(ReadOpfDataName(set.string())), c.storedBytes);
    }
}

TEST(MatomeBmpModule, MalformedSetsGiveNoPictureAndAreNeverAppendedTo) {
    TempDir temp{"opfbad"};
    const auto good = temp / "good.opf";
    const Files pair = WritePair(temp, 7);
    ASSERT_EQ(AppendOpfImageFromFiles(pair.picture.string(), pair.mask.string(), good.string()), 1);
    ASSERT_EQ(AppendOpfImageFromFiles(pair.picture.string(), pair.mask.string(), good.string()), 2);
    const std::string valid = ReadAll(good);

    // The flags are not symmetrical: a false readRefused demands that pair 1 is found at 516,
    // while a false appendRefused leaves appending unchecked.
    struct Case {
        const char* label;
        std::string bytes;
        bool readRefused;    // pair 1 gives no picture
        bool appendRefused;  // appending to this set fails and leaves it as it was
    };
    auto with = [&](std::size_t at, std::uint32_t v) {
        std::string b = valid;
        PutInt32(b, at, v);
        return b;
    };
    // The valid set has two pairs: offsets 516 and 1976 at bytes 260 and 264, and the end 3436,
    // also the file size, at byte 268. A wrong end or second offset leaves pair 1 readable but
    // blocks appending. A bitmap's size field is at its byte 2, and 516 + 0xFFFFFFFF would wrap to
    // 515 in 32 bits.
    const Case cases[] = {
        {"cut header", valid.substr(0, 300), true, true},
        {"cut inside the first picture", valid.substr(0, 1000), true, true},
        {"cut inside the second mask", valid.substr(0, valid.size() - 10), false, true},
        {"count -1", with(256, 0xFFFFFFFFu), true, true},
        {"count 1000", with(256, 1000), true, true},
        {"first offset past the end", with(260, 0x7FFFFF00u), true, false},
        {"first offset inside the header", with(260, 8), true, false},
        {"negative first offset", with(260, 0x80000000u), true, false},
        {"end offset past the end", with(268, 100000), false, true},
        {"end offset inside the header", with(268, 100), false, true},
        {"end offset inside the first pair", with(268, 516 + 100), false, true},
        {"end offset inside the second pair", with(268, 516 + 1460 + 10), false, true},
        {"end offset at the end of the first pair", with(268, 516 + 1460), false, true},
        {"second offset inside the first pair", with(264, 516 + 700), false, true},
        {"end offset one pair length behind the file's pairs", with(268, 516 + 3 * 1460), false, true},
        {"picture size 0xFFFFFFFF", with(516 + 2, 0xFFFFFFFFu), true, false},
        {"mask size 0xFFFFFFFF", with(516 + 1334 + 2, 0xFFFFFFFFu), true, false},
    };
    const auto set = temp / "bad.opf";
    const auto copy = temp / "copy.opf";
    for (const Case& c : cases) {
        Write(set, c.bytes);
        std::filesystem::remove(copy);
        if (c.readRefused) {
            EXPECT_EQ(GetOpfImageOffset(set.string(), 1), -1) << c.label;
            EXPECT_EQ(AppendOpfImageFromOpf(set.string(), copy.string(), 0), -1) << c.label;
            EXPECT_FALSE(std::filesystem::exists(copy)) << c.label;
        } else {
            EXPECT_EQ(GetOpfImageOffset(set.string(), 1), 516) << c.label;
        }
        if (c.appendRefused) {
            EXPECT_EQ(AppendOpfImageFromFiles(pair.picture.string(), pair.mask.string(), set.string()), -1) << c.label;
            EXPECT_EQ(ReadAll(set), c.bytes) << c.label;
        }
    }
}

TEST(MatomeBmpModule, BadSourceBitmapsLeaveTheTargetUntouched) {
    TempDir temp{"opfsrc"};
    const Files pair = WritePair(temp, 2);
    std::string hugePicture = Picture(2);
    // Bytes 2 to 5 hold the bitmap's own size, which now claims far more than the 1334 bytes
    // present.
    PutInt32(hugePicture, 2, 0xFFFFFFFFu);
    Write(temp / "huge.bmp", hugePicture);
    // 904 + 596 bytes remain, so the file ends inside the snack's picture, which needs 1334.
    Write(temp / "short.pac", Snack(2).substr(0, 1500));
    const auto set = temp / "set.opf";
    EXPECT_EQ(AppendOpfImageFromFiles((temp / "huge.bmp").string(), pair.mask.string(), set.string()), -1);
    EXPECT_EQ(AppendOpfImageFromFiles(pair.picture.string(), (temp / "missing.bmp").string(), set.string()), -1);
    EXPECT_EQ(AppendOpfImageFromSnack((temp / "short.pac").string(), set.string()), -1);
    EXPECT_EQ(AppendOpfImagePair(pair.picture.string(), pair.mask.string(), set.string(), -5, 0), -1);
    // One look after four refusals is enough: had any of them created the target before failing,
    // it would still be there.
    EXPECT_FALSE(std::filesystem::exists(set));
    std::filesystem::create_directory(temp / "dir.opf");
    EXPECT_EQ(AppendOpfImageFromFiles(pair.picture.string(), pair.mask.string(), (temp / "dir.opf").string()), -1);
}
