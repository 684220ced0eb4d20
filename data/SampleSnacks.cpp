// Our own sample snacks: twelve pixel-art icons and a dozen snacks with varied titles and states.
#include "SampleSnacks.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "common/BitmapFile.h"
#include "common/DateSerial.h"
#include "hiyabo/store/OyatuList.h"
#include "hiyabo/store/StoredDate.h"

namespace {

// Draws sixteen-pixel icons from letter rows and writes the sample snacks that carry them.
// WriteSampleSnacks walks the snack table, turns each "days ago" value into a date counted back
// from the caller's `today`, and has WriteSnackFile lay down the icon before the title and header.
// On request it adds a stored-date file for each snack. Files are written directly under their
// final names, and the first error ends the run, so snacks written before it stay in the folder.
constexpr int kSide = 16;
// No ink uses this index, so the mask can tell transparent pixels from drawn ones by the index
// alone.
constexpr std::uint8_t kTransparent = 255;

// Pixel-art letters and their palette entries; '.' is the transparent index 255 (white in the picture).
struct Ink { char letter; std::uint8_t index; std::uint32_t rgb; };
// Letters are case-sensitive: 'g' is index 11 and 'G' is index 12. Each index must be unique,
// since Palette stores one colour per index.
constexpr Ink kInks[] = {
    {'k', 1, 0x302018}, {'w', 2, 0xFAFAF5}, {'n', 3, 0x1E3A28}, {'r', 4, 0xE02030}, {'p', 5, 0xFF9EB5},
    {'c', 6, 0xFFF0C0}, {'y', 7, 0xFFD23C}, {'o', 8, 0xF08C28}, {'b', 9, 0xC8823C}, {'d', 10, 0x6E3C1E},
    {'g', 11, 0x50B43C}, {'G', 12, 0x2D7828}, {'s', 13, 0x78C8F0}, {'v', 14, 0x8C50B4}, {'m', 15, 0xA0E6C8},
    {'h', 16, 0x9C5A14},
};

using Art = std::array<const char*, kSide>;
// Snacks refer to these drawings by position through their Icon value, so inserting or reordering
// entries changes which picture a snack gets. New drawings are best added at the end.
const Art kIcons[] = {
    {"................", "......kkkk......", ".....kwwwwk.....", "....kwwwwwwk....",  // rice ball
     "....kwwwwwwk....", "...kwwwwwwwwk...", "...kwwwwwwwwk...", "..kwwwwwwwwwwk..",
     "..kwwwwwwwwwwk..", ".kwwwwnnnnwwwwk.", ".kwwwnnnnnnwwwk.", ".kwwwnnnnnnwwwk.",
     ".kwwwnnnnnnwwwk.", "..kkknnnnnnkkk..", "....kkkkkkkk....", "................"},
    {"................", ".......gg.......", "......rrrr......", "......rrrr......",  // shortcake
     "....kkkrrkk.....", "...kwwwwwwwkk...", "..kwwwwwwwwwwkk.", ".kwwwwwwwwwwwwk.",
     ".kppppppppppppk.", ".kcccccccccccck.", ".kcccccccccccck.", ".kwwwwwwwwwwwwk.",
     ".kcccccccccccck.", ".kcccccccccccck.", ".kkkkkkkkkkkkkk.", "................"},
    {"................", "................", "................", "................",  // wrapped candy
     "vv...kkkkkk...vv", "vvv.kppppppk.vvv", "vvvkppwwppppkvvv", "vvvkpwppppppkvvv",
     "vvvkppppppppkvvv", "vvvkppppppppkvvv", "vvv.kppppppk.vvv", "vv...kkkkkk...vv",
     "................", "................", "................", "................"},
    {".......dd.......", ".....kkkkkk.....", "....kppppppk....", "....kppppppk....",  // dango
     ".....kkkkkk.....", "....kwwwwwwk....", "....kwwwwwwk....", ".....kkkkkk.....",
     "....kggggggk....", "....kggggggk....", ".....kkkkkk.....", ".......dd.......",
     ".......dd.......", ".......dd.......", ".......dd.......", "................"},
    {"................", "................", "......kkkk......", ".....khhhhk.....",  // pudding
     "....khhhhhhk....", "....kyyyyyyk....", "...kyyyyyyyyk...", "...kyyyyyyyyk...",
     "..kyyyyyyyyyyk..", "..kyyyyyyyyyyk..", ".kyyyyyyyyyyyyk.", ".kkkkkkkkkkkkkk.",
     "kssssssssssssssk", ".kkkkkkkkkkkkkk.", "................", "................"},
    {"................", "................", ".....kkkkkk.....", "...kkddddddkk...",  // doughnut
     "..kddpddddyddk..", ".kddddddpdddddk.", ".kdddk....kdddk.", "kdddk......kdddk",
     "kbbbk......kbbbk", ".kbbbk....kbbbk.", ".kbbbbkkkkbbbbk.", ".kbbbbbbbbbbbbk.",
     "..kbbbbbbbbbbk..", "...kkbbbbbbkk...", ".....kkkkkk.....", "................"},
    {"................", ".....kkkkkk.....", "....kmmmmmmk....", "...kmmmmmmmmk...",  // ice cream
     "...kmmmwmmmmk...", "...kmmmmmmmmk...", "..kkmmmmmmmmkk..", "..kkkkkkkkkkkk..",
     "...kobobobobk...", "...kbobobobok...", "....kobobobk....", "....kbobobok....",
     ".....kobobk.....", "......kobk......", ".......kk.......", "................"},
    {"........d.......", "........dgg.....", "...kkkk.dkkkk...", "..krrrrkkrrrrk..",  // apple
     ".krrwrrrrrrrrrk.", ".krwrrrrrrrrrrk.", ".krrrrrrrrrrrrk.", ".krrrrrrrrrrrrk.",
     ".krrrrrrrrrrrrk.", ".krrrrrrrrrrrrk.", "..krrrrrrrrrrk..", "..krrrrrrrrrrk..",
     "...krrrrrrrrk...", "....kkrrrrkk....", "......kkkk......", "................"},
    {"................", "................", "................", "kkkkkkkkkkkkkkkk",  // letter
     "kwkwwwwwwwwwwkwk", "kwwkwwwwwwwwkwwk", "kwwwkwwwwwwkwwwk", "kwwwwkwwwwkwwwwk",
     "kwwwwwkrrkwwwwwk", "kwwwwwwrrwwwwwwk", "kwwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwwk",
     "kkkkkkkkkkkkkkkk", "................", "................", "................"},
    {"................", ".....kkkkkk.....", "...kkbbbbbbkk...", "..kbbbdbbbbbbk..",  // cookie
     ".kbbbbbbbbdbbbk.", ".kbdbbbbbbbbbbk.", "kbbbbbbdbbbbbbbk", "kbbbbbbbbbbbdbbk",
     "kbbdbbbbbbbbbbbk", "kbbbbbbbdbbbbbbk", ".kbbbbbbbbbbdbk.", ".kbbbdbbbbbbbbk.",
     "..kbbbbbbbbbbk..", "...kkbbbbbbkk...", ".....kkkkkk.....", "................"},
    {"........G.......", "........GGg.....", "...vvv.vvv.vvv..", "...vwv.vwv.vwv..",  // grapes
     "...vvv.vvv.vvv..", ".....vvv.vvv....", ".....vwv.vwv....", ".....vvv.vvv....",
     ".......vvv......", ".......vwv......", ".......vvv......", "................",
     "................", "................", "................", "................"},
    {"................", "................", ".....kkkkkk.....", "...kkyyyyyykk...",  // melon bun
     "..kyycyyycyyyk..", ".kyycyyycyyycyk.", ".kcyyycyyycyyyk.", ".kyycyyycyyycyk.",
     ".kcyyycyyycyyyk.", "..kyycyyycyyyk..", "...kkyyyyyykk...", ".....kkkkkk.....",
     "................", "................", "................", "................"},
};

// Any letter without an ink, '.' included, becomes transparent.
std::uint8_t IndexOf(char letter) {
    for (const Ink& ink : kInks)
        if (ink.letter == letter) return ink.index;
    return kTransparent;
}

// Entries that are neither an ink nor the transparent index stay 0, which is black. The drawings
// never produce such an index, because IndexOf returns only ink indices or 255.
std::array<std::uint32_t, 256> Palette() {
    std::array<std::uint32_t, 256> palette{};
    palette[kTransparent] = 0xFFFFFF;
    for (const Ink& ink : kInks) palette[ink.index] = ink.rgb;
    return palette;
}

}  // namespace

int SampleIconCount() { return static_cast<int>(std::size(kIcons)); }

// Numbers past the last drawing wrap around: with twelve icons, 12 gives icon 0 and 13 gives icon
// 1. n must not be negative, because the remainder would be negative too and the cast would turn
// it into a huge index.
std::vector<std::uint8_t> SampleIconPixels(int n) {
    const Art& art = kIcons[static_cast<std::size_t>(n % SampleIconCount())];
    std::vector<std::uint8_t> pixels;
    for (const char* row : art) {
        std::string line(row);
        // Pads a short row with transparent pixels and cuts a long one, so every row yields
        // exactly sixteen indices and the picture keeps its 256 pixels.
        line.resize(kSide, '.');
        for (char c : line) pixels.push_back(IndexOf(c));
    }
    return pixels;
}

// An 8-bit index can't leave the 256-entry table. The palette is rebuilt on each call, so code
// that needs many colours may want to keep the results.
std::uint32_t SamplePaletteColour(std::uint8_t index) { return Palette()[index]; }

std::vector<std::uint8_t> MakeSampleIconPicture(int n) {
    return MakeBitmap8(kSide, kSide, Palette(), SampleIconPixels(n));
}

// Returns two complete bitmaps in one run of bytes, the picture and then the mask, ready to be
// placed at the icon offset. Both come from the same drawing, so mask bits of 1 fall exactly on
// the picture's index 255 pixels.
std::vector<std::uint8_t> MakeSampleIconPair(int n) {
    std::vector<std::uint8_t> pixels = SampleIconPixels(n);
    std::vector<std::uint8_t> maskBits;
    for (std::uint8_t p : pixels) maskBits.push_back(p == kTransparent ? 1 : 0);
    std::vector<std::uint8_t> pair = MakeSampleIconPicture(n);
    std::vector<std::uint8_t> mask = MakeBitmap1(kSide, kSide, maskBits);
    pair.insert(pair.end(), mask.begin(), mask.end());
    return pair;
}

// Works in three steps that must keep their order: the zero-filled start with the icon pair, the
// title, then the header. The first step truncates the file, so running it later would erase the
// other two. A failure returns at once and leaves the file as far as it got.
std::string WriteSnackFile(const std::string& path, const std::string& title, const OyatuHeader& header, int icon) {
    std::vector<std::uint8_t> bytes(kOyatuIconOffset, 0);
    std::vector<std::uint8_t> pair = MakeSampleIconPair(icon);
    bytes.insert(bytes.end(), pair.begin(), pair.end());
    {
        // The stream is closed before the title writer opens the same path, so no buffered bytes
        // can arrive late and overwrite the title. Testing after the close also catches a failed
        // flush.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (out.fail()) return "cannot write " + path;
    }
    if (std::string error = WriteOyatuTitle(path, title); !error.empty()) return error;
    return WriteOyatuHeader(path, header);
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Its rows are filled by position and must follow the field order of SampleSnack. The
// last number of each row picks the drawing.
const std::vector<SampleSnack>& SampleSnacks() {
    static const std::vector<SampleSnack> snacks = {
        {"onigiri.pac", "おにぎり（うめ）", 3, 7, 2, 1, 0},
        {"shortcake.pac", "いちごのショートケーキ", 1, 3, 5, 4, 1},
        {"candy.pac", "あめ玉\r\nいちご味とぶどう味", -1, -1, -1, 0, 2},
        {"dango.pac", "みたらし団子", 3, 14, -1, 0, 3},
        {"pudding.pac", "とろけるプリン", 1, 10, 3, 1, 4},
        {"donut.pac", "チョコドーナツ", 0, 5, 0, 0, 5},
        {"icecream.pac", "ミントアイス", 2, -1, 30, 10, 6},
        {"apple.pac", "りんご", 5, 30, 10, 3, 7},
        {"letter.pac",
         "長文おやつのテスト\r\nきょうはいい天気でした。\r\nポストペットのみんなへ、\r\nおやつをどうぞ。", -1, 365, 100,
         20, 8},
        {"COOKIE.PAC", "Cookie クッキー詰め合わせ", 12, 60, -1, 0, 9},
        {"ぶどうゼリーの詰め合わせ.pac", "ぶどうゼリー", 2, 20, 1, 0, 10},
        {"melonpan.pac", "メロンパン", 1, 2, 2, 0, 11},
    };
    return snacks;
}

// `today` is a day serial passed in by the caller, so every date in one run counts back from the
// same day, even when the run crosses midnight.
std::string WriteSampleSnacks(const std::string& folder, int today, bool storedDates) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot create " + folder;
    for (const SampleSnack& s : SampleSnacks()) {
        OyatuHeader header;
        header.NumbersLeft = s.NumbersLeft;
        header.LimitDays = s.LimitDays;
        // A negative value marks a snack that was never opened; its header then keeps the default
        // opening date. Zero is a real value and means opened today.
        if (s.OpenedDaysAgo >= 0) {
            // Subtracting on the serial and converting afterwards lets the calendar code deal with
            // month and year ends: with today at 45000 and 2 days ago, serial 44998 is converted.
            CalendarDate opened = SerialToDate(today - s.OpenedDaysAgo);
            header.OpenYear = static_cast<std::int16_t>(opened.Year);
            header.OpenMonth = static_cast<std::int16_t>(opened.Month);
            header.OpenDay = static_cast<std::int16_t>(opened.Day);
        }
        const std::string path = JoinOyatuPath(folder, s.FileName);
        if (std::string error = WriteSnackFile(path, s.Title, header, s.Icon); !error.empty()) return error;
        if (storedDates) {
            // Binary mode keeps the CR LF pairs below exactly as written; text mode on Windows
            // would add another CR before each LF.
            std::ofstream osd(StoredDatePath(path), std::ios::binary | std::ios::trunc);
            // Writes the serial as decimal digits followed by two line ends. With today at 45000
            // and StoredDaysAgo 4, the file holds 44996, a CR LF and an empty line.
            osd << (today - s.StoredDaysAgo) << "\r\n\r\n";
            if (!osd) return "cannot write " + StoredDatePath(path);
        }
    }
    return "";
}
