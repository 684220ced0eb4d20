// The uninstall command: gives the file types back, offers to pack the rooms, empties and removes the
// fridge, starts the installation's uninstaller. The program then ends without saving its settings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hiyabo/archive/VacuumPack.h"

inline constexpr const char* kUninstallQuestion = "本当にヒヤボを削除していいですか";
inline constexpr const char* kUninstallPackQuestion =
    "冷蔵庫の中のおやつを真空パックにして保存しますか\r\n(保存しない場合、冷蔵庫の中のおやつはすべて削除されます)";
inline constexpr const char* kUninstaller = "setup2.exe";
// Our own wordings: a room kept because its pack failed, a file that could not be deleted, no uninstaller.
inline constexpr const char* kRoomKeptMessage = "の真空パックを作れなかったので、おやつを削除せずに残しました";
inline constexpr const char* kFileNotDeletedMessage = "を削除できませんでした";
inline constexpr const char* kUninstallerMissingMessage =
    "アンインストーラ (setup2.exe) を起動できませんでした。\r\nプログラムのファイルは手動で削除してください";

// Packs one room (PackOyatu with the main window in the program; a script in tests).
using PackRoomFunction = std::function<PackOutcome(const std::string& directory, const std::string& placeName)>;
// Starts a program with arguments, without a shell; false when it could not be started.
using StartProgramFunction = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;

enum class UninstallOutcome {
    Kept,  // No at the first question: nothing changed, the program goes on
    Done,  // everything done that could be: the caller ends the program without saving
};

// The command for the fridge folder `oyatuDir` and the program folder `programDir`. A room whose pack
// failed (not cancelled, not declined) keeps its files and the user is told; every other room is emptied.
// Folders are removed only when empty, so a file of the user's own in the fridge folder keeps it.
UninstallOutcome UninstallHiyabo(const std::string& oyatuDir, const std::string& programDir,
                                 const PackRoomFunction& packRoom, const StartProgramFunction& start = {});

// Ends the program at once: no window closes normally and the settings are not saved.
[[noreturn]] void EndProgramWithoutSaving();
