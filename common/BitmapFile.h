// The module ReadBmpFromFile: Windows bitmap files embedded at an offset inside a larger file
// (a snack's icon, an image set's pictures) -- drawn magnified, copied byte for byte, header fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QImage;

// Draws the 16 x 16 8-bit palette bitmap at `offset` of `path` into `picture`, each source pixel as an
// m x m square (nearest neighbour, m at most 64), rows the right way up. The picture becomes one
// magnified pixel larger than the drawing in each direction; the margin is transparent. A bitmap of
// another size or bit count, or whose size field or pixels do not fit the file, draws nothing (as does
// a picture that cannot be allocated): `picture` is left as it was and false comes back.
bool DrawBitmapFromFile(const std::string& path, std::int32_t offset, std::int32_t magnification,
                        QImage& picture);

// The same for a whole bitmap file held in memory.
bool DrawBitmapFromMemory(const std::vector<std::uint8_t>& file, std::int32_t magnification, QImage& picture);

// The icon pair in `pair` (an 8-bit picture bitmap file followed directly by its 1-bit mask bitmap file),
// drawn one to one and transparent where the mask's bit is 1, as the snack lists show a snack. False, with
// `picture` untouched, when the picture or its mask does not fit the bytes or the two do not match.
bool DrawIconPair(const std::vector<std::uint8_t>& pair, QImage& picture);

// Clears the pixels of `picture` whose bit is 1 in the 1-bit mask bitmap file of `size` bytes at `mask`. False,
// with `picture` untouched, when the mask is not a 1-bit bitmap of the picture's size lying wholly in `size`.
bool ApplyBitmapMask(const std::uint8_t* mask, std::int64_t size, QImage& picture);

// Copies the whole bitmap file at `sourceOffset` of `source` (its size field's worth of bytes) to
// `targetOffset` of `target`, without truncating the target (a missing target is created, a short
// one grows). Nothing is written when the size field does not fit the source. Returns "" on
// success, otherwise what failed (Japanese, naming the file).
std::string CopyBitmapFile(const std::string& source, std::int32_t sourceOffset, const std::string& target,
                           std::int32_t targetOffset);

// Header fields. Each returns 0 when the file cannot be read that far. The size (and with it the end)
// is also 0 when the bitmap it announces would reach past the end of the file or cannot hold its
// two headers, so that no caller reads or copies beyond the file on its word.
std::int32_t GetBitmapFileSize(const std::string& path, std::int32_t offset);
std::int32_t GetBitmapHeight(const std::string& path, std::int32_t offset);
std::int32_t GetBitmapWidth(const std::string& path, std::int32_t offset);
std::int16_t GetBitmapBitCount(const std::string& path, std::int32_t offset);
// offset + GetBitmapFileSize: where a bitmap file that directly follows this one starts.
std::int32_t GetBitmapEnd(const std::string& path, std::int32_t offset);

// Building bitmap files in memory (data generators, editors, tests).
// An 8-bit bitmap with a full 256-entry palette (0x00RRGGBB), rows given top first.
std::vector<std::uint8_t> MakeBitmap8(std::int32_t width, std::int32_t height,
                                      const std::array<std::uint32_t, 256>& palette,
                                      const std::vector<std::uint8_t>& pixels);
// A 1-bit bitmap (palette black, white); `bits` holds one value 0/1 per pixel, rows top first.
std::vector<std::uint8_t> MakeBitmap1(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& bits);
