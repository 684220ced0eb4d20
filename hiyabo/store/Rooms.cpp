// Rooms: their folders, the current room, and moves between rooms.
#include "Rooms.h"

#include <filesystem>

#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/OyatuList.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/SafeFile.h"

namespace {

void Report(const std::string& text) { ShowMessage(text, kAppTitle, MsgIcon::Exclamation); }

// Moves one file safely; returns "" or what failed (the source is then still in place).
std::string MoveFile(const std::string& source, const std::string& target) {
    if (std::string why = platform::CopyFileSafely(source, target); !why.empty()) return why;
    return platform::RemoveFile(source);
}

}  // namespace

std::string GetRoomDir(int number) { return GetRoomDir(AppSettings.OyatuDir, number); }

std::string GetRoomDir(const std::string& fridgeDir, int number) { return fridgeDir + "/Room" + std::to_string(number); }

bool SelectCurrentRoom(int number) {
    if (number == AppSettings.CurrentRoomNumber && AppSettings.CurrentRoomDir == GetRoomDir(number)) return false;
    AppSettings.CurrentRoomNumber = static_cast<std::int16_t>(number);
    AppSettings.CurrentRoomDir = GetRoomDir(number);
    return true;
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
        if (std::string why = MoveFile(source, target); !why.empty()) {
            Report("「" + name + "」を移動できませんでした。\r\n" + why);
            continue;
        }
        const std::string sourceDate = StoredDatePath(source);
        std::error_code ec;
        if (!std::filesystem::exists(sourceDate, ec)) continue;
        if (std::string why = MoveFile(sourceDate, StoredDatePath(target)); !why.empty())
            Report("「" + name + "」の保存日情報を移動できませんでした。\r\n" + why);
    }
}
