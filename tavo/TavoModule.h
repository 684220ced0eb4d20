// TavoModule: the editor's own bitmap test and mask maker, its files and the second-instance refusal.
#pragma once

#include <cstdint>
#include <string>

// Caption of every message box of the editor, and its window title.
inline constexpr const char* kTavoTitle = "Tavo";
inline constexpr const char* kSecondInstanceMessage = "二重起動はできません";

// The blank picture and blank mask, in the program directory.
std::string NullPicturePath();
std::string NullMaskPath();

// True when the bitmap file at `offset` of `path` is 16 x 16 pixels (bottom-up) with 8 bits per pixel,
// and its size field covers the full palette and the 256 pixel bytes inside the file. A header that
// promises a 16 x 16 picture over a shorter file is refused rather than read past its end.
bool IsIcon16x256(const std::string& path, std::int32_t offset);

// Writes to `maskPath` a copy of "nullmask.bin" whose pixel bits are set exactly where the 16 x 16 8-bit
// picture at `pictureOffset` of `picturePath` holds colour index 255 (the transparent colour).
// Returns "" on success, otherwise what failed; nothing is read beyond either file.
std::string MakeMaskFile(const std::string& picturePath, const std::string& maskPath, std::int32_t pictureOffset);

namespace platform { class InstanceLock; }

// The start-up test: takes `lock` and returns true when no other editor runs; otherwise shows
// "二重起動はできません" and returns false, and the caller ends the program.
bool ClaimSingleInstance(platform::InstanceLock& lock);
