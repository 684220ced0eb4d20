// The editor's file commands without their window: making an image set from the slots and saving the
// slots' pictures as bitmap files.
//
// A set is assembled in a work file inside a private temporary folder; every append is checked, and the
// target is replaced only by moving the finished, checked file into place. Any failure leaves the target
// exactly as it was and names the slot and its source file.
#pragma once

#include <string>

#include "ImageSlot.h"

inline constexpr const char* kOpenOpfTitle = "OPFファイルの選択";
inline constexpr const char* kMakeOpfTitle = "作製するOPFファイルの選択";
inline constexpr const char* kOverwriteQuestion = "上書きしてもよいですか";
inline constexpr const char* kCancelledMessage = "中止しました";
inline constexpr const char* kMadeMessage = "OPFファイルの作製が完了しました。";
inline constexpr const char* kNotMadeMessage = "OPFファイルは作製されませんでした。";
inline constexpr const char* kExportFolderTitle = "ビットマップ保存先を指定してください";
inline constexpr const char* kWorkFileName = "NewOpfTp.opf";
inline constexpr const char* kMaskWorkFileName = "masktmp.dat";
inline constexpr const char* kPictureWorkFileName = "pictmp.dat";  // a bitmap slot's converted picture

// The filter text "OPFファイル" NUL "*.opf" NUL for the open and save dialogs.
std::string OpfDialogFilter();

// The open dialog for a set; the chosen path or "".
std::string ChooseOpfToOpen(void* owner);

// The name the save dialog's choice is written to: ".opf" added when it has no extension.
std::string OpfTargetName(const std::string& chosen);

// Builds the set of `slots` named `dataName` and moves it onto `target`. Returns "" on success,
// otherwise the user's message; `target` and the slots are then unchanged. After a success, slots whose
// source was the target file itself take pair i of the new set as their source (slot i: the target,
// index i), so that the next build of the same window writes the same set.
std::string BuildImageSet(ImageSlotTable& slots, const std::string& dataName, const std::string& target);

enum class MakeOutcome { Made, Cancelled, Declined, Failed };
// The whole command after the window is disabled: the save dialog, the ".opf" rule, the overwrite
// question ("中止しました" when it is not answered Yes), the build and its closing message.
MakeOutcome MakeImageSet(ImageSlotTable& slots, const std::string& dataName, void* owner);

// Writes the picture of every filled slot i as folder/opfbmpNN.bmp (NN = i + 1, two digits), replacing
// files of those names. Returns "" or the user's message naming the file that failed.
std::string SaveSlotPictures(const ImageSlotTable& slots, const std::string& folder);
// The command: the folder browser, then SaveSlotPictures; a failure is shown. False when cancelled.
bool SaveSlotPicturesCommand(const ImageSlotTable& slots);
