// The shipped data files: pixel-art bears, the blank icon pair and the template snack, all drawn here.
#include "DataFiles.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "common/BitmapFile.h"
#include "common/OpfImageSet.h"
#include "hiyabo/snacks/OyatuFile.h"

namespace {

namespace fs = std::filesystem;

// Turns letter drawings into bitmaps and writes the four data files from them. Each letter passes
// through the ink table to a palette index, and a bear's indices yield both its 8-bit picture and
// its 1-bit mask. WriteDataFiles builds the files one after another and stops at the first error.
// Each is completed under a temporary name before the rename, so a failed build leaves an earlier
// file of the final name as it was. Errors travel as strings, with "" for success.
constexpr int kSide = 16;
// Lies outside the ink indices 1 to 13, so an inked pixel can't be mistaken for a transparent one.
constexpr std::uint8_t kTransparent = 255;

// Pixel-art letters and their palette entries; '.' is the transparent index 255.
struct Ink {
    char letter;
    std::uint8_t index;
    std::uint32_t rgb;
};
// Letters and indices must both stay unique: IndexOf takes the first matching letter, and Palette
// lets a later entry overwrite an earlier one with the same index. Index 0 is left to the blank
// picture.
constexpr Ink kInks[] = {
    {'k', 1, 0x302018},  // outline, eyes, nose
    {'w', 2, 0xFAFAF5},  // white fur
    {'b', 3, 0xC8823C},  // brown fur
    {'d', 4, 0x6E3C1E},  // dark brown fur, shelf front
    {'c', 5, 0xFFF0C0},  // muzzle, inner ears, soles
    {'p', 6, 0xFF9EB5},  // pink fur, cheeks
    {'r', 7, 0xE02030},  // ribbon, tongue, heart
    {'y', 8, 0xFFD23C},  // honey pot rim
    {'o', 9, 0xF08C28},  // golden fur
    {'n', 10, 0x3C3C46}, // black fur
    {'g', 11, 0xB4B4BE}, // grey outline of the white bear
    {'s', 12, 0x78C8F0}, // scarf
    {'h', 13, 0x9C5A14}, // honey, shelf top
};

// BearPixels reads sixteen characters from each of the sixteen rows without checking, so a short
// row would be read past its end and a missing one would be a null pointer.
struct Bear {
    const char* what;
    std::array<const char*, kSide> rows;
};

// Position matters: entry 0 also supplies the template snack's icon, and the image set receives
// the bears in this order.
const Bear kBears[] = {
    {"brown bear",
     {{
      "................", ".kkk........kkk.", "kbbbk......kbbbk", "kbcbkkkkkkkkbcbk",
      ".kbbbbbbbbbbbbk.", ".kbbbbbbbbbbbbk.", "kbbbbbbbbbbbbbbk", "kbbbkbbbbbbkbbbk",
      "kbbbkbbbbbbkbbbk", "kbbbbbccccbbbbbk", "kbppbcckkccbppbk", "kbbbbckcckcbbbbk",
      ".kbbbccccccbbbk.", "..kbbbbbbbbbbk..", "...kkkkkkkkkk...", "................"
     }}},
    {"polar bear",
     {{
      "................", ".ggg........ggg.", "gwwwg......gwwwg", "gwcwggggggggwcwg",
      ".gwwwwwwwwwwwwg.", ".gwwwwwwwwwwwwg.", "gwwwwwwwwwwwwwwg", "gwwwkwwwwwwkwwwg",
      "gwwwkwwwwwwkwwwg", "gwwwwwccccwwwwwg", "gwwwwcckkccwwwwg", "gwwwwckcckcwwwwg",
      ".gwwwccccccwwwg.", "..gwwwwwwwwwwg..", "...gggggggggg...", "................"
     }}},
    {"panda",
     {{
      "................", ".kkk........kkk.", "knnnk......knnnk", "knnnkkkkkkkknnnk",
      ".kkwwwwwwwwwwkk.", ".kwwwwwwwwwwwwk.", "kwwnnwwwwwwnnwwk", "kwnnwnwwwwnwnnwk",
      "kwnnnnwwwwnnnnwk", "kwwnnwwwwwwnnwwk", "kwwwwwwkkwwwwwwk", "kwwwwwwwwwwwwwwk",
      ".kwwwwkwwkwwwwk.", "..kwwwwkkwwwwk..", "...kkkkkkkkkk...", "................"
     }}},
    {"moon bear",
     {{
      ".kkk........kkk.", "knnnk......knnnk", "knnnkkkkkkkknnnk", ".knnnnnnnnnnnnk.",
      "knnnnnnnnnnnnnnk", "knnnwnnnnnnwnnnk", "knnnnnccccnnnnnk", "knnnncckkccnnnnk",
      ".knnnccccccnnnk.", "..kknnnnnnnnkk..", ".knnnnnnnnnnnnk.", "knnwwnnnnnnwwnnk",
      "knnnwwwnnwwwnnnk", "knnnnnwwwwnnnnnk", "knnnnnnnnnnnnnnk", "kkkkkkkkkkkkkkkk"
     }}},
    {"pink bear with a ribbon",
     {{
      ".rr.r...........", "rrrrrr......kkk.", ".rrrrrk....kpppk", "rrkrkbkkkkkkpwpk",
      ".kpppppppppppppk", ".kppppppppppppk.", "kppppppppppppppk", "kpppkppppppkpppk",
      "kpppkppppppkpppk", "kppppwwwwwwppppk", "krrppwwkkwwpprrk", "kppppwkwwkwppppk",
      ".kppppwwwwppppk.", "..kppppppppppk..", "...kkkkkkkkkk...", "................"
     }}},
    {"sleeping golden bear",
     {{
      "................", ".kkk........kkk.", "koook......koook", "kocokkkkkkkkocok",
      ".kooooooooooook.", ".kooooooooooook.", "kooooooooooooook", "kooooooooooooook",
      "kokkkooooookkkok", "kooooooooooooook", "kopooocccoooopok", "koooocckkccooook",
      ".kooocckkccoook.", "..koooccccoook..", "...kkkkkkkkkk...", "................"
     }}},
    {"winking bear",
     {{
      "................", ".kkk........kkk.", "kdddk......kdddk", "kdbdkkkkkkkkdbdk",
      ".kddddddddddddk.", ".kddddddddddddk.", "kddddddddddkdddk", "kddkwkddddkdkddk",
      "kddkkkdddddddddk", "kdddddccccdddddk", "kdppdcckkccdppdk", "kddddcckkccddddk",
      ".kdddcrrrrcdddk.", "..kddddrrddddk..", "...kkkkkkkkkk...", "................"
     }}},
    {"bear with a honey pot",
     {{
      "..kk.......kk...", ".kbbk.....kbbk..", ".kbkkkkkkkkkbk..", "..kbbbbbbbbbk...",
      "..kbkbbbbbkbk...", "..kbbbcccbbbk...", "..kbbcckccbbk...", "...kbbcccbbk....",
      "..kkkkkkkkkkkk..", ".kbkhhhhhhhhkbk.", ".kbkyyyyyyyykbk.", "..kkyhhhhhhyk...",
      "...kyhhhhhhyk...", "...kyhhhhhhyk...", "....kkkkkkkk....", "................"
     }}},
    {"standing bear",
     {{
      "...kk....kk.....", "..kbbkkkkbbk....", "..kbbbbbbbbk....", "..kbkbbbbkbk....",
      "..kbbcccccbk....", "...kbcckcbk.....", "....kkkkkk......", "...kbbbbbbk.....",
      "..kbkbccbkbk....", ".kbbkcccckbbk...", ".kkkkcccckkkk...", "....kbbbbbbk....",
      "....kbbkkbbk....", "....kbbkkbbk....", "...kccck.kccck..", "...kkkkk.kkkkk.."
     }}},
    {"bear holding a heart",
     {{
      "..kk......kk....", ".kbbkkkkkkbbk...", ".kbbbbbbbbbbk...", ".kbbkbbbbkbbk...",
      ".kbbbcccccbbk...", "..kbbcckccbk....", "...kkkkkkkk.....", "..kbbbbbbbbbk...",
      ".kbbrrbbbrrbbk..", ".kbrrrrbrrrrbk..", ".kbbrrrrrrrbbk..", "..kbbrrrrrbbk...",
      "..kbbbbrbbbbk...", "..kbbbkkkbbbk...", "..kccck.kccck...", "..kkkkk.kkkkk..."
     }}},
    {"bear peeking over a shelf",
     {{
      "................", "..kkk......kkk..", ".kbbbk....kbbbk.", ".kbcbkkkkkkbcbk.",
      "..kbbbbbbbbbbk..", ".kbbbbbbbbbbbbk.", "kbbbkbbbbbbkbbbk", "kbbbkbbbbbbkbbbk",
      "kbbbbbccccbbbbbk", "kbppbcckkccbppbk", "kkkkkkkkkkkkkkkk", "kbbbkhhhhhhkbbbk",
      "kkkkkhhhhhhkkkkk", "khhhhhhhhhhhhhhk", "kddddddddddddddk", "kkkkkkkkkkkkkkkk"
     }}},
    {"bear in a blue scarf",
     {{
      ".kkk........kkk.", "kbbbk......kbbbk", "kbcbkkkkkkkkbcbk", ".kbbbbbbbbbbbbk.",
      "kbbbbbbbbbbbbbbk", "kbbbkbbbbbbkbbbk", "kbbbkbbbbbbkbbbk", "kbbbbbccccbbbbbk",
      "kbppbcckkccbppbk", ".kbbbcckkccbbbk.", "..kkbbccccbbkk..", ".kssssssssssssk.",
      "kssssssssssssssk", ".kkkkkkssssskkk.", "......kssssk....", "......kkkkkk...."
     }}},
};

// An unlisted letter counts as transparent. That is how '.' works without an entry, but a mistyped
// letter also becomes a hole in the drawing.
std::uint8_t IndexOf(char letter) {
    for (const Ink& ink : kInks)
        if (ink.letter == letter) return ink.index;
    return kTransparent;
}

// The bears' palette: the inks, white for the transparent index, a grey ramp everywhere else.
std::array<std::uint32_t, 256> Palette() {
    std::array<std::uint32_t, 256> palette{};
    // Repeats i in all three colour bytes, so 0x80 becomes 0x808080. The lines below overwrite
    // single entries and must therefore come after this loop.
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101u;
    // The ramp would make index 0 black. MakeNullPicture fills its whole area with index 0, so
    // this entry is what makes the blank picture white.
    palette[0] = 0xFFFFFF;
    palette[kTransparent] = 0xFFFFFF;
    for (const Ink& ink : kInks) palette[ink.index] = ink.rgb;
    return palette;
}

// A stream that failed to open stays failed through the write, so the one test at the end covers
// opening, writing and closing. Closing first matters because buffered bytes may only reach the
// disk then.
std::string WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out.fail() ? "cannot write " + path.string() : "";
}

// Builds a file under a temporary name with `build` and renames it to `name` in `folder`.
template <typename Build>
std::string WriteBeside(const fs::path& folder, const char* name, Build build) {
    // The temporary file sits in the target folder itself, so the rename needs no copy from
    // another file system.
    const fs::path temp = folder / (std::string(".") + name + ".part");
    std::error_code ec;
    // Clears what an interrupted run may have left, so that `build` starts with no file there. A
    // missing file is no error, and the result is not looked at.
    fs::remove(temp, ec);
    std::string error = build(temp);
    if (error.empty()) {
        // Replaces an existing file of the final name. It is reached only when `build` returned
        // "", so a partial file never takes that name.
        fs::rename(temp, folder / name, ec);
        if (ec) error = "cannot rename " + temp.string() + ": " + ec.message();
    }
    // After a successful rename nothing is left under this name; after a failure this deletes the
    // partial file. `error` already holds its text, so reusing `ec` loses nothing.
    fs::remove(temp, ec);
    return error;
}

}  // namespace

std::vector<std::uint8_t> MakeNullPicture() {
    return MakeBitmap8(kSide, kSide, Palette(), std::vector<std::uint8_t>(kSide * kSide, 0));
}

// Zero bits mean opaque, the same sense as in MakeBearMask, where 1 marks a transparent pixel.
std::vector<std::uint8_t> MakeNullMask() { return MakeBitmap1(kSide, kSide, std::vector<std::uint8_t>(kSide * kSide, 0)); }

int BearCount() { return static_cast<int>(std::size(kBears)); }

// Gives 256 indices, row after row from the top, or an empty vector when n is outside 0 to
// BearCount() - 1.
std::vector<std::uint8_t> BearPixels(int n) {
    std::vector<std::uint8_t> pixels;
    if (n < 0 || n >= BearCount()) return pixels;
    for (const char* row : kBears[n].rows)
        for (int x = 0; x < kSide; ++x) pixels.push_back(IndexOf(row[x]));
    return pixels;
}

std::vector<std::uint8_t> MakeBearPicture(int n) { return MakeBitmap8(kSide, kSide, Palette(), BearPixels(n)); }

// Derives the mask from the same indices as the picture, so the two can't drift apart. A row
// starting ".kkk" gives the bits 1, 0, 0, 0.
std::vector<std::uint8_t> MakeBearMask(int n) {
    std::vector<std::uint8_t> bits;
    for (std::uint8_t p : BearPixels(n)) bits.push_back(p == kTransparent ? 1 : 0);
    return MakeBitmap1(kSide, kSide, bits);
}

std::string WriteDataFiles(const std::string& folder) {
    std::error_code ec;
    // A folder that already exists is not an error here; `ec` is set only when the folder can't be
    // made.
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder;
    const fs::path dir(folder);

    std::string error = WriteBeside(dir, kNullPictureFile, [](const fs::path& p) { return WriteBytes(p, MakeNullPicture()); });
    if (error.empty())
        error = WriteBeside(dir, kNullMaskFile, [](const fs::path& p) { return WriteBytes(p, MakeNullMask()); });

    // The template: zeros up to the icon area, the first bear's pair there, then the title and the
    // record written through the snack writers.
    if (error.empty()) {
        // The order inside this builder matters: WriteBytes truncates the file, so the title and
        // header have to be written after it or they would be lost.
        error = WriteBeside(dir, kTemplateSnackFile, [](const fs::path& p) {
            std::vector<std::uint8_t> bytes(kOyatuIconOffset, 0);
            // The picture comes first and the mask directly behind it, starting at
            // kOyatuIconOffset.
            for (const auto& part : {MakeBearPicture(0), MakeBearMask(0)}) bytes.insert(bytes.end(), part.begin(), part.end());
            std::string why = WriteBytes(p, bytes);
            if (why.empty()) why = WriteOyatuTitle(p.string(), kTemplateTitle);
            // Only the two fields set below differ from a default OyatuHeader.
            OyatuHeader header;
            header.NumbersLeft = kTemplateNumbersLeft;
            header.LimitDays = kTemplateLimitDays;
            if (why.empty()) why = WriteOyatuHeader(p.string(), header);
            return why;
        });
    }

    // The image set, built the way the editor builds one: the data name, then twelve appends.
    if (error.empty()) {
        // The name is written before the loop, and a failure there leaves `why` filled, so no bear
        // is appended.
        error = WriteBeside(dir, kDefaultImageSetFile, [&](const fs::path& p) {
            std::string why = WriteOpfDataName(p.string(), kDefaultImageSetName);
            // AppendOpfImageFromFiles takes paths rather than bytes, so each bear passes through
            // these two scratch files, which the next bear overwrites.
            const fs::path picture = dir / ".bear.bmp.part";
            const fs::path mask = dir / ".bearmask.bmp.part";
            for (int n = 0; why.empty() && n < BearCount(); ++n) {
                why = WriteBytes(picture, MakeBearPicture(n));
                if (why.empty()) why = WriteBytes(mask, MakeBearMask(n));
                // The append must return the bear's number counted from 1: 1 for n = 0, up to 12
                // for n = 11. Any other result sets `why` and ends the loop.
                if (why.empty() && AppendOpfImageFromFiles(picture.string(), mask.string(), p.string()) != n + 1)
                    why = "cannot append bear " + std::to_string(n + 1) + " to " + p.string();
            }
            // Both scratch files go on success and failure alike. The separate error code keeps
            // the clean-up from touching `why`, which still has to be returned.
            std::error_code ignored;
            fs::remove(picture, ignored);
            fs::remove(mask, ignored);
            return why;
        });
    }
    return error;
}
