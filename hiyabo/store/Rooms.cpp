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

// Moves one file of at most `maxBytes` safely; returns "" or what failed (the source is then still in place).
std::string MoveFile(const std::string& source, const std::string& target, std::int64_t maxBytes) {
    if (std::string why = platform::CopyFileSafely(source, target, {}, maxBytes); !why.empty()) return why;
    return platform::RemoveFile(source);
}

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
        if (std::string why = MoveFile(source, target, kOyatuMaxFileSize); !why.empty()) {
            Report("「" + name + "」を移動できませんでした。\r\n" + why);
            continue;
        }
        const std::string sourceDate = StoredDatePath(source);
        std::error_code ec;
        if (!std::filesystem::exists(sourceDate, ec)) continue;
        // A namesake left behind in the source room (x.PAC beside x.pac) keeps its stored day: copied, not moved.
        const bool shared = !SnackSharingStoredDate(source).empty();
        const std::string why =
            shared ? platform::CopyFileSafely(sourceDate, StoredDatePath(target), {}, kStoredDateMaxFileSize)
                   : MoveFile(sourceDate, StoredDatePath(target), kStoredDateMaxFileSize);
        if (!why.empty()) Report("「" + name + "」の保存日情報を移動できませんでした。\r\n" + why);
    }
}
