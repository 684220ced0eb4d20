// Rooms: their folders, the current room, and moves between rooms.
#include "Rooms.h"

#include <filesystem>

#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/store/OyatuList.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/SafeFile.h"

namespace {

void Report(const std::string& text) { ShowMessage(text, kAppTitle, MsgIcon::Exclamation); }

}  // namespace

std::string GetRoomDir(int number) { return GetRoomDir(AppSettings.OyatuDir, number); }

std::string GetRoomDir(const std::string& fridgeDir, int number) { return fridgeDir + "/Room" + std::to_string(number); }

void SelectCurrentRoom(int number) {
    AppSettings.CurrentRoomNumber = static_cast<std::int16_t>(number);
    AppSettings.CurrentRoomDir = GetRoomDir(number);
}

void MoveOyatuBetweenRooms(const std::string& sourceDir, const std::string& targetDir,
                           const std::vector<std::string>& fileNames) {
    if (std::string why = platform::CreateDirectoryLevel(targetDir); !why.empty()) {
        Report("おやつを移動できませんでした。\r\n" + why);
        return;
    }
    // Moving a file onto itself would copy it over itself and then delete it.
    if (GetShortPath(sourceDir) == GetShortPath(targetDir) || platform::SameFile(sourceDir, targetDir)) return;
    for (const std::string& name : fileNames) {
        const std::string source = JoinOyatuPath(sourceDir, name);
        const std::string target = JoinOyatuPath(targetDir, name);
        // x.pac and x.PAC in one room would share x.osd: the move would hand one snack the other's day.
        if (std::string other = SnackSharingStoredDate(target); !other.empty()) {
            Report(StoredDateClashMessage(name, other));
            continue;
        }
        // The stored day reaches the target before the snack leaves its room, so that a snack whose
        // source is gone always has its day beside it, whenever the move is cut short.
        if (std::string why = platform::CopyFileSafely(source, target, {}, kOyatuMaxFileSize); !why.empty()) {
            Report("「" + name + "」を移動できませんでした。\r\n" + why);
            continue;
        }
        const std::string sourceDate = StoredDatePath(source);
        std::error_code ec;
        const bool dated = std::filesystem::exists(sourceDate, ec);
        const std::string dateWhy =
            dated ? platform::CopyFileSafely(sourceDate, StoredDatePath(target), {}, kStoredDateMaxFileSize) : "";
        if (!dateWhy.empty()) {
            Report("「" + name + "」の保存日情報を移動できませんでした。\r\n" + dateWhy);
            // A stored-date file that is no file (a pipe, a device) holds no day: the snack moves without it.
            // A real one that could not be copied keeps the snack in its room with its day.
            if (std::filesystem::is_regular_file(sourceDate, ec)) {
                platform::RemoveFile(target);
                continue;
            }
        }
        std::string why = platform::RemoveFile(source);
        if (!why.empty()) {
            Report("「" + name + "」を移動できませんでした。\r\n" + why);
            continue;
        }
        // A namesake left behind in the source room (x.PAC beside x.pac) keeps its stored day.
        if (dated && dateWhy.empty() && SnackSharingStoredDate(source).empty()) why = platform::RemoveFile(sourceDate);
        if (!why.empty()) Report("「" + name + "」の保存日情報を移動できませんでした。\r\n" + why);
    }
}
