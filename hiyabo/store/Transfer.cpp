// TransferOyatu: every way into or out of the fridge goes through here.
#include "Transfer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/SafeFile.h"

namespace {

void Report(const std::string& text) { ShowMessage(text, kAppTitle, MsgIcon::Exclamation); }

std::string WithSeparator(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

std::string ShiftOpeningDate(const std::string& targetPath, const std::string& fridgePath, bool* noStoredDay) {
    if (noStoredDay) *noStoredDay = false;
    OyatuHeader header = ReadOyatuHeader(targetPath);
    if (!header.IsOpened()) return "";
    const int stored = ReadStoredDate(fridgePath);
    if (stored == 0) {
        // Without the day it went in, any shift would be a guess of a century; the date stays.
        if (noStoredDay) *noStoredDay = true;
        return "";
    }
    // Counted in 64 bits: a stored day read from a damaged file may lie anywhere in the 32-bit range.
    const std::int64_t moved = std::int64_t{DateSerial(header.OpenYear, header.OpenMonth, header.OpenDay)} +
                               (std::int64_t{TodaySerial()} - stored);
    const CalendarDate shifted =
        SerialToDate(static_cast<int>(std::clamp<std::int64_t>(moved, std::numeric_limits<int>::min() / 2,
                                                                std::numeric_limits<int>::max() / 2)));
    if (shifted.Year < -32768 || shifted.Year > 32767) return "開封日を移せません: " + targetPath;
    header.OpenYear = static_cast<std::int16_t>(shifted.Year);
    header.OpenMonth = static_cast<std::int16_t>(shifted.Month);
    header.OpenDay = static_cast<std::int16_t>(shifted.Day);
    return WriteOyatuHeader(targetPath, header);
}

TransferOutcome TransferOyatu(const std::string& sourcePath, const std::string& targetDir, bool removeSource,
                              bool recordStoredDate, const std::string& message, bool shiftOpeningDate,
                              bool showStored) {
    const std::string name = GetFileName(sourcePath);
    const std::int64_t size = OyatuFileSize(sourcePath);
    if (size > kOyatuMaxFileSize) return TransferOutcome::TooLarge;
    if (size < 0) {
        Report("「" + name + "」が見つからないため、移せませんでした。");
        return TransferOutcome::Failed;
    }

    const std::string dir = WithSeparator(targetDir);
    if (std::string why = platform::CreateDirectoryLevel(dir.substr(0, dir.size() - 1)); !why.empty()) {
        Report("「" + name + "」を移せませんでした。\r\n" + why);
        return TransferOutcome::Failed;
    }
    const std::string target = dir + name;
    std::string shownMessage = message;
    TransferOutcome outcome = TransferOutcome::SameDirectory;

    const std::string sourceDir = GetDirectory(sourcePath);
    if (GetShortPath(dir) != GetShortPath(sourceDir) && !platform::SameFile(dir, sourceDir)) {
        // x.pac and x.PAC in one room would share x.osd: each store would move the other's day.
        if (recordStoredDate) {
            if (std::string other = SnackSharingStoredDate(target); !other.empty()) {
                Report(StoredDateClashMessage(name, other));
                return TransferOutcome::Failed;
            }
        }
        bool noStoredDay = false;
        std::string why = platform::CopyFileSafely(sourcePath, target, [&](const std::string& temp) {
            if (!shiftOpeningDate) return std::string();
            // The error would name the hidden temporary copy; the user knows the snack by its own name.
            std::string failed = ShiftOpeningDate(temp, sourcePath, &noStoredDay);
            return failed.empty() ? failed : "開封日を書き換えられません: " + target;
        }, kOyatuMaxFileSize,
        // The stored-date file is written into the same folder next; its folder sync covers both files.
        recordStoredDate ? platform::FolderSync::Later : platform::FolderSync::Now);
        if (!why.empty()) {
            Report("「" + name + "」をコピーできませんでした。元のおやつはそのまま残っています。\r\n" + why);
            return TransferOutcome::Failed;
        }
        if (recordStoredDate && WriteStoredDate(target) == 0) {
            Report("「" + name + "」の保存日を記録できませんでした。元のおやつはそのまま残っています。");
            return TransferOutcome::Failed;
        }
        if (noStoredDay)
            Report("「" + name + "」には保存日情報がないため、開封日はそのままにしました。");
        if (removeSource) {
            if (std::string gone = platform::RemoveFile(sourcePath); !gone.empty())
                Report("「" + name + "」の元のファイルを削除できませんでした。\r\n" + gone);
        }
        outcome = TransferOutcome::Transferred;
    } else {
        shownMessage.clear();
    }
    ShowOyatuInfo(target, shownMessage, false, nullptr, showStored);
    return outcome;
}

void StoreOyatu(const std::vector<std::string>& fileNames) {
    for (const std::string& name : fileNames) {
        TransferOyatu(AppSettings.PostPetOyatuDir + "/" + name, AppSettings.CurrentRoomDir,
                      AppSettings.DuplicateOyatuShelf, true, kStoredMessage, false, true);
        if (PostPetRunning) break;
    }
}

void TakeOutOyatu(const std::vector<std::string>& fileNames) {
    for (const std::string& name : fileNames) {
        TransferOyatu(AppSettings.CurrentRoomDir + "/" + name, AppSettings.PostPetOyatuDir,
                      AppSettings.DuplicateOyatuRef, false, kTakenOutMessage, true, false);
        if (PostPetRunning) break;
    }
}
