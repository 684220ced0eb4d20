// The uninstall command.
#include "Uninstall.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/Dialogs.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/Startup.h"
#include "platform/DesktopBridge.h"
#include "platform/Process.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace {

// Deletes every file of a room (snacks, stored dates and anything else; folders stay), telling the user of
// each file that stays.
void EmptyRoom(const std::string& room) {
    // The whole list is built before the first deletion, so the iterator never walks a folder that
    // is changing. A room that cannot be opened leaves the list empty.
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(room, ec))
        if (!entry.is_directory(ec)) files.push_back(entry.path());
    // One file that stays does not end the loop; the rest are still tried.
    for (const fs::path& file : files)
        if (!platform::RemoveFile(file.string()).empty())
            ShowMessage(file.string() + kFileNotDeletedMessage, kAppTitle, MsgIcon::Exclamation);
}

}  // namespace

UninstallOutcome UninstallHiyabo(const std::string& oyatuDir, const std::string& programDir,
                                 const PackRoomFunction& packRoom, const StartProgramFunction& start) {
    if (ShowMessage(kUninstallQuestion, kAppTitle, MsgIcon::None, MsgButtons::YesNo) != IDYES)
        return UninstallOutcome::Kept;
    for (const char* ext : {"lzh", "zip", "pac", "paz"}) UnassociateExtension(ext);
    platform::RemoveDesktopFiles();
    // Comes after the removal, because the databases are built from the files that are left.
    platform::RefreshDesktopDatabases();

    const bool pack = ShowMessage(kUninstallPackQuestion, kAppTitle, MsgIcon::None, MsgButtons::YesNo) == IDYES;
    std::array<bool, 4> keep{};
    // Without the pack answer the loop ends at once and every entry of keep stays false.
    for (int i = 0; i < 4 && pack; ++i) {
        const std::size_t n = static_cast<std::size_t>(i);
        if (packRoom && packRoom(GetRoomDir(oyatuDir, i), kRoomMoveNames[n]) == PackOutcome::Failed) {
            keep[n] = true;  // its snacks are still only here
            ShowMessage(std::string(kRoomMoveNames[n]) + kRoomKeptMessage + "\r\n" + GetRoomDir(oyatuDir, i),
                        kAppTitle, MsgIcon::Exclamation);
        }
    }
    // If only room 2 failed to pack, rooms 0, 1 and 3 are emptied here. The removals below then
    // fail on room 2 without a message, since their errors only go to ec.
    for (int i = 0; i < 4; ++i)
        if (!keep[static_cast<std::size_t>(i)]) EmptyRoom(GetRoomDir(oyatuDir, i));
    std::error_code ec;
    for (int i = 0; i < 4; ++i) fs::remove(GetRoomDir(oyatuDir, i), ec);  // only an empty folder goes
    fs::remove(oyatuDir, ec);

    const std::string uninstaller = programDir + "/" + kUninstaller;
    // An empty `start` falls back to the platform's own. A failed start is only reported: the
    // outcome is still Done, as the rooms have been dealt with by now.
    const bool started = fs::is_regular_file(uninstaller, ec) &&
                         (start ? start(uninstaller, {"/m"}) : platform::StartProgram(uninstaller, {"/m"}));
    if (!started) ShowMessage(kUninstallerMissingMessage, kAppTitle, MsgIcon::Exclamation);
    return UninstallOutcome::Done;
}

void EndProgramWithoutSaving() {
    // _Exit flushes no stdio buffers and runs no destructors or exit handlers, so pending output
    // has to be written first.
    std::fflush(nullptr);
    std::_Exit(0);
}
