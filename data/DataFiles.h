// The data files shipped in the program directory, drawn by our own code: the blank icon pair
// (null.bin, nullmask.bin), the template snack (ctempl.bin) and the default image set of twelve
// bears (kuma.opf).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kNullPictureFile = "null.bin";
inline constexpr const char* kNullMaskFile = "nullmask.bin";
inline constexpr const char* kTemplateSnackFile = "ctempl.bin";
inline constexpr const char* kDefaultImageSetFile = "kuma.opf";
// The data name of kuma.opf.
inline constexpr const char* kDefaultImageSetName = "くまさんセット";
// What the template snack holds before the maker patches it.
inline constexpr const char* kTemplateTitle = "おやつ";
inline constexpr std::int16_t kTemplateNumbersLeft = 10;
inline constexpr std::int16_t kTemplateLimitDays = 30;

// The blank 16 x 16 8-bit picture (1334 bytes) and its fully opaque 1-bit mask (126 bytes).
std::vector<std::uint8_t> MakeNullPicture();
std::vector<std::uint8_t> MakeNullMask();

// The twelve bears: 16 x 16 palette indices (rows top first, 255 transparent), the picture bitmap
// file and the mask bitmap file (a 1 bit exactly where the picture holds index 255).
int BearCount();
std::vector<std::uint8_t> BearPixels(int n);
std::vector<std::uint8_t> MakeBearPicture(int n);
std::vector<std::uint8_t> MakeBearMask(int n);

// Writes the four data files into `folder` (created when missing). Each file is built under a
// temporary name beside its final one and renamed in. Returns "" or what failed.
std::string WriteDataFiles(const std::string& folder);
