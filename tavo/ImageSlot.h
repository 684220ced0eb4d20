// The editor's twelve icon slots: where each slot's picture comes from, and the slot commands that
// need no window (drops, swaps, the information text, loading a set).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/OpfImageSet.h"
#include "tavo/TavoModule.h"

class QImage;

// Kinds of source (SlotSource).
inline constexpr std::int16_t kSlotFromOpf = 0;     // an entry of an image set (also an empty slot)
inline constexpr std::int16_t kSlotFromSnack = 1;   // the icon of a snack file
inline constexpr std::int16_t kSlotFromBitmap = 2;  // a plain 16 x 16 8-bit bitmap file

inline constexpr int kSlotCount = 12;
inline constexpr std::uintmax_t kMaxSnackFileSize = 4096;

inline constexpr const char* kBitmapRefusedMessage = "16×16 256色のビットマップ以外は利用できません";
inline constexpr const char* kDefaultDataName = "名称未設定";

struct ImageSlot {
    std::int16_t SlotSource = kSlotFromOpf;
    std::string SourcePath;  // "" marks an empty slot
    std::int16_t SourceIndex = 0;  // 0-based entry of the source set (kind 0 only)
};

using ImageSlotTable = std::array<ImageSlot, kSlotCount>;

bool IsEmptySlot(const ImageSlot& slot);

// Where a slot's picture bitmap file starts: the set's entry, the snack's icon, the bitmap itself, or
// "null.bin" for an empty slot.
struct SlotPicture {
    std::string Path;
    std::int32_t Offset = 0;
};
SlotPicture SlotPictureOf(const ImageSlot& slot);

// The slot's picture bitmap file as a set stores it: a bitmap-file slot's picture converted to the set's
// layout, any other slot's picture bitmap file byte for byte. Why says (in Japanese) what is wrong
// when there is none.
IconPicture SlotPictureFile(const ImageSlot& slot);

// Draws the slot's picture magnified (a bitmap-file slot as the set will store it). False when there
// is nothing to draw.
bool DrawSlotPicture(const ImageSlot& slot, std::int32_t magnification, QImage& picture);

// Every slot empty.
void ResetSlots(ImageSlotTable& slots);

// Number of entries of a set the editor can show (0 when it cannot be read; at most the twelve slots).
int OpfEntryCountForSlots(const std::string& setPath);
// Slot `index` taken from entry `index` of the set, or left empty when the set holds fewer entries.
void AssignSlotFromOpf(ImageSlot& slot, const std::string& setPath, int index, int entryCount);

// The file a drop from the desktop offers a slot: the first whole local path of the drop's URI list (the raw
// "text/uri-list"); nothing when the list holds only comments, web links or other machines' files.
std::optional<std::string> DroppedSlotFile(std::string_view uriList);

enum class DropOutcome { Accepted, Ignored, Refused };
// A file dropped from the desktop on slot n: a snack of at most 4096 bytes, or a bitmap or PNG picture
// that can be stored as a 16 x 16 256-colour icon, becomes the slot's source (its index is kept); another
// picture is refused with the message, the file and the reason; anything else is ignored. Only regular
// files count.
DropOutcome DropFileOnSlot(ImageSlotTable& slots, int n, const std::string& path);

// Slot m dragged onto slot n: the two records change places.
void SwapSlots(ImageSlotTable& slots, int m, int n);

// The text shown when a slot is clicked (CR LF line breaks).
std::string SlotInformationText(const ImageSlotTable& slots, int n);
