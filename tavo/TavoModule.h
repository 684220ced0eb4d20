// TavoModule: the editor's own bitmap test and mask maker, its files and the second-instance refusal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Caption of every message box of the editor, and its window title.
inline constexpr const char* kTavoTitle = "Tavo";
inline constexpr const char* kSecondInstanceMessage = "二重起動はできません";

// The blank picture and blank mask, in the program directory.
std::string NullPicturePath();
std::string NullMaskPath();

// True when the bitmap file at `offset` of `path` has the layout image sets store: 16 x 16 pixels
// (bottom-up), 8 bits per pixel, uncompressed, the 40-byte information header, and the pixels at byte
// 1078 behind a full 256-entry palette, all inside the file. A header that promises such a picture over
// a shorter file is refused rather than read past its end.
bool IsIcon16x256(const std::string& path, std::int32_t offset);

// A picture file turned into the set's own layout: the 1334-byte bitmap file (16 x 16, 8 bits, a full
// palette, pixels at byte 1078, bottom row first), or why it cannot be one (Japanese, for the user).
struct IconPicture {
    std::vector<std::uint8_t> Bytes;  // empty when refused
    std::string Why;                  // "" when Bytes holds the picture
};
// Reads the picture file at `path`: a bitmap already in the set's layout is taken byte for byte; any
// other 16 x 16 bitmap or PNG picture (other bitmap headers, short palettes, RLE, PNG) is converted when
// it fits the 256 colours. A palette picture keeps its colour indexes (index 255 stays the transparent
// colour); in a picture of free colours the transparent pixels become index 255 and the others take
// indexes 0 .. 254 in order of first appearance. Files over kMaxPictureFileBytes are refused unread.
IconPicture ReadIconPicture(const std::string& path);
inline constexpr std::int64_t kMaxPictureFileBytes = 1 << 20;

// Writes to `maskPath` a copy of "nullmask.bin" whose pixel bits are set exactly where the 16 x 16 8-bit
// picture at `pictureOffset` of `picturePath` holds colour index 255 (the transparent colour).
// Returns "" on success, otherwise what failed; nothing is read beyond either file.
std::string MakeMaskFile(const std::string& picturePath, const std::string& maskPath, std::int32_t pictureOffset);

namespace platform { class InstanceLock; }

// The start-up test: takes `lock` and returns true when no other editor runs; otherwise shows
// "二重起動はできません" and returns false, and the caller ends the program.
bool ClaimSingleInstance(platform::InstanceLock& lock);
