// Making an image set in a private work folder and saving the slots' pictures.
#include "TavoCommands.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "TavoModule.h"
#include "common/BitmapFile.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "common/OpfImageSet.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace {

// A private folder (mode 0700) under the system's temporary directory, removed with everything in it;
// hidden, as every work folder of ours is.
class WorkFolder {
public:
    WorkFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / ".tavo-XXXXXX").string();
        if (!ec && ::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    bool Ready() const { return !path_.empty(); }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// True when an icon pair starts at `offset` of `path`: a picture and the mask behind it, both inside the file.
bool HasPairAt(const std::string& path, std::int32_t offset) {
    if (offset <= 0 || GetBitmapFileSize(path, offset) <= 0) return false;
    return GetBitmapFileSize(path, GetBitmapEnd(path, offset)) > 0;
}

std::string SlotFailure(int i, const std::string& file, const std::string& why) {
    return "画像" + std::to_string(i) + "を追加できませんでした。\r\nファイル名:" + file + "\r\n" + why +
           "\r\n\r\n" + kNotMadeMessage;
}

// Appends slot i to the work file. "" when the set now holds i + 1 pairs, else the user's message.
std::string AppendSlot(const ImageSlot& slot, int i, const std::string& work, const std::string& pictureWork,
                       const std::string& maskWork) {
    std::int16_t count = -1;
    if (IsEmptySlot(slot)) {
        const std::string picture = NullPicturePath(), mask = NullMaskPath();
        if (!IsIcon16x256(picture, 0)) return SlotFailure(i, picture, "空き画像を読み込めません。");
        if (GetBitmapFileSize(mask, 0) <= 0) return SlotFailure(i, mask, "空き画像を読み込めません。");
        count = AppendOpfImageFromFiles(picture, mask, work);
    } else if (slot.SlotSource == kSlotFromSnack) {
        if (!HasPairAt(slot.SourcePath, kSnackIconPairOffset))
            return SlotFailure(i, slot.SourcePath, "おやつファイルが見つからないか、壊れています。");
        count = AppendOpfImageFromSnack(slot.SourcePath, work);
    } else if (slot.SlotSource == kSlotFromBitmap) {
        // The set stores only its own layout: the picture is converted first, its mask built from that.
        const IconPicture picture = ReadIconPicture(slot.SourcePath);
        if (!picture.Why.empty()) return SlotFailure(i, slot.SourcePath, picture.Why);
        if (!platform::WriteFileSafely(pictureWork, std::string(picture.Bytes.begin(), picture.Bytes.end())).empty() ||
            !MakeMaskFile(pictureWork, maskWork, 0).empty())
            return SlotFailure(i, slot.SourcePath, "作業用のファイルに書き込めません。");
        count = AppendOpfImageFromFiles(pictureWork, maskWork, work);
    } else {
        const auto number = static_cast<std::int16_t>(slot.SourceIndex + 1);
        if (slot.SourceIndex < 0 || !HasPairAt(slot.SourcePath, GetOpfImageOffset(slot.SourcePath, number)))
            return SlotFailure(i, slot.SourcePath, "OPFファイルが見つからないか、壊れています。");
        count = AppendOpfImageFromOpf(slot.SourcePath, work, slot.SourceIndex);
    }
    if (count != i + 1) return SlotFailure(i, SlotPictureOf(slot).Path, "書き込みに失敗しました。");
    return "";
}

// The finished work file: twelve pairs, its length the end offset, flushed to the disk.
bool WorkFileComplete(const std::string& work) {
    OpfImageSet header;
    std::error_code ec;
    const auto length = fs::file_size(work, ec);
    if (ec || !ReadOpfHeader(work, header) || header.ImageCount != kSlotCount) return false;
    if (static_cast<std::uintmax_t>(header.ImageOffsets[kSlotCount]) != length) return false;
    const int fd = ::open(work.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

std::string OpfDialogFilter() { return std::string("OPFファイル") + '\0' + "*.opf" + '\0'; }

std::string ChooseOpfToOpen(void* owner) {
    return ShowOpenFileDialog(owner, OpfDialogFilter(), platform::ProgramDirectory(), kOpenOpfTitle);
}

std::string OpfTargetName(const std::string& chosen) {
    return GetExtension(chosen).empty() ? chosen + ".opf" : chosen;
}

std::string BuildImageSet(ImageSlotTable& slots, const std::string& dataName, const std::string& target) {
    WorkFolder folder;
    if (!folder.Ready()) return std::string("作業用のフォルダを作成できません。\r\n\r\n") + kNotMadeMessage;
    const std::string work = folder.File(kWorkFileName);
    const std::string maskWork = folder.File(kMaskWorkFileName);
    const std::string pictureWork = folder.File(kPictureWorkFileName);

    if (!WriteOpfDataName(work, dataName).empty())
        return std::string("作業用のファイルに書き込めません。\r\n\r\n") + kNotMadeMessage;
    for (int i = 0; i < kSlotCount; ++i) {
        std::string why = AppendSlot(slots[static_cast<std::size_t>(i)], i, work, pictureWork, maskWork);
        if (!why.empty()) return why;
    }
    if (!WorkFileComplete(work)) return std::string("作業用のファイルに書き込めません。\r\n\r\n") + kNotMadeMessage;

    // Slots taken from the very file being replaced, found while it is still the old file.
    std::vector<std::size_t> fromTarget;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (!IsEmptySlot(slots[i]) && platform::SameFile(slots[i].SourcePath, target)) fromTarget.push_back(i);

    // The old set is replaced only by moving the finished one into place.
    std::string why = platform::CopyFileSafely(work, target);
    if (!why.empty()) {
        if (why.find(work) != std::string::npos) why = "作業用のファイルを読み込めません。";
        return "OPFファイルを書き込めません。\r\nファイル名:" + target + "\r\n" + why + "\r\n\r\n" + kNotMadeMessage;
    }
    // The target now holds slot i's picture as its pair i: slots that named the old file follow it there,
    // so that the next build reads what the window shows.
    for (std::size_t i : fromTarget)
        slots[i] = ImageSlot{kSlotFromOpf, target, static_cast<std::int16_t>(i)};
    return "";
}

MakeOutcome MakeImageSet(ImageSlotTable& slots, const std::string& dataName, void* owner) {
    // Beside the program when it is portable, in the user's files folder when it is installed: where the
    // fridge's options list the image sets.
    const std::string folder = platform::UserFilesDirectory();
    std::error_code made;
    fs::create_directories(folder, made);
    const std::string chosen = ShowSaveFileDialog(owner, OpfDialogFilter(), folder, kMakeOpfTitle);
    if (chosen.empty()) return MakeOutcome::Cancelled;
    const std::string target = OpfTargetName(chosen);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) {
        if (ShowMessage(target + "\r\n" + kOverwriteQuestion, kTavoTitle, MsgIcon::Exclamation, MsgButtons::YesNo) !=
            IDYES) {
            ShowMessage(kCancelledMessage, kTavoTitle, MsgIcon::Exclamation);
            return MakeOutcome::Declined;
        }
    }
    std::string why = BuildImageSet(slots, dataName, target);
    if (!why.empty()) {
        ShowMessage(why, kTavoTitle, MsgIcon::Exclamation);
        return MakeOutcome::Failed;
    }
    ShowMessage(kMadeMessage, kTavoTitle, MsgIcon::Exclamation);
    return MakeOutcome::Made;
}

std::string SaveSlotPictures(const ImageSlotTable& slots, const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "ビットマップファイルを保存できませんでした。\r\n保存先のフォルダが見つかりません。\r\n" + folder;
    for (int i = 0; i < kSlotCount; ++i) {
        const ImageSlot& slot = slots[static_cast<std::size_t>(i)];
        if (IsEmptySlot(slot)) continue;
        char name[16];
        std::snprintf(name, sizeof name, "opfbmp%02d.bmp", i + 1);
        const std::string target = folder + "/" + name;
        // The picture as the set stores it; written beside the target and renamed into place, so a longer
        // old file leaves no tail behind and a failure leaves the old file as it was.
        const IconPicture picture = SlotPictureFile(slot);
        std::string why = picture.Why;
        if (why.empty()) {
            why = platform::WriteFileSafely(target, std::string(picture.Bytes.begin(), picture.Bytes.end()));
            if (!why.empty()) why = "書き込めません。" + why;
        }
        if (!why.empty()) {
            return "ビットマップファイルを保存できませんでした。\r\n" + target + "\r\n画像" + std::to_string(i) +
                   " ファイル名:" + slot.SourcePath + "\r\n" + why;
        }
    }
    return "";
}

bool SaveSlotPicturesCommand(const ImageSlotTable& slots) {
    const std::string folder = proFolderDlg_Open(kExportFolderTitle, nullptr, 0, kBrowseFileSystemFolders, "");
    if (folder.empty()) return false;
    std::string why = SaveSlotPictures(slots, folder);
    if (!why.empty()) ShowMessage(why, kTavoTitle, MsgIcon::Exclamation);
    return true;
}

