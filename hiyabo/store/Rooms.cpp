// Rooms: their folders, the current room, and moves between rooms.
#include "Rooms.h"

#include <filesystem>
#include <memory>
#include <map>

#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/store/LongWork.h"
#include "hiyabo/store/OyatuList.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/store/Transfer.h"
#include "platform/SafeFile.h"

namespace {

void Report(const std::string& text) { ShowMessage(text, kAppTitle, MsgIcon::Exclamation); }

// One snack of a move from its staging to its commit.
struct StagedMove {
    std::string name;
    std::string source;
    platform::StagedFile snack;
    platform::StagedFile storedDate;
    bool keepSourceDate = false;  // a namesake left in the source room still owns the stored-date file
};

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
    const int total = static_cast<int>(fileNames.size());
    std::unique_ptr<Progress> progress = BeginOyatuProgress(kMoveProgressText, total);
    platform::FileSystemSync fileSystem(targetDir);

    // 1. Each snack and its stored-date file are written beside their places in the target room. A failure
    //    of the whole target drive ends this: the next snacks would only meet it again.
    std::vector<StagedMove> staged;
    staged.reserve(fileNames.size());
    std::map<std::string, std::string> storedDateOwners;  // stored-date file -> the staged snack that owns it
    int reached = 0;
    std::string stoppedBy;  // why the whole target failed, when it did
    for (const std::string& name : fileNames) {
        ++reached;
        StagedMove m;
        m.name = name;
        m.source = JoinOyatuPath(sourceDir, name);
        const std::string target = JoinOyatuPath(targetDir, name);
        const std::string sourceDate = StoredDatePath(m.source);
        std::error_code ec;
        const bool dated = std::filesystem::exists(sourceDate, ec);
        // x.pac and x.PAC in one room would share x.osd: the move would hand one snack the other's day.
        std::string other = SnackSharingStoredDate(target);
        const auto owner = storedDateOwners.find(StoredDatePath(target));
        if (other.empty() && owner != storedDateOwners.end()) other = owner->second;
        if (!other.empty()) {
            Report(StoredDateClashMessage(name, other));
        } else if (std::string link = TargetLinkLeadingOut(target, dated); !link.empty()) {
            Report(LinkLeadsOutMessage(name, link));
        } else if (std::string why = m.snack.Copy(m.source, target, {}, kOyatuMaxFileSize); !why.empty()) {
            if (StopsTheBatch(m.snack, stoppedBy)) break;
            Report(OyatuNamesText({name}) + "を移動できませんでした。\r\n" + why);
        } else {
            if (dated) {
                // A namesake left behind in the source room (x.PAC beside x.pac) keeps its stored day: copied, not moved.
                m.keepSourceDate = !SnackSharingStoredDate(m.source).empty();
                if (std::string failed = m.storedDate.Copy(sourceDate, StoredDatePath(target), {}, kStoredDateMaxFileSize);
                    !failed.empty()) {
                    if (StopsTheBatch(m.storedDate, stoppedBy)) break;
                    Report(OyatuNamesText({name}) + "の保存日情報を移動できませんでした。\r\n" + failed);
                    // A stored-date file that is no file (a pipe, a device) holds no day: the snack moves
                    // without it. A real one that could not be copied keeps the snack in its room with its day.
                    if (std::filesystem::is_regular_file(sourceDate, ec)) {
                        if (!progress->Step(reached, FileNameForDisplay(name))) break;
                        continue;
                    }
                }
            }
            storedDateOwners.emplace(StoredDatePath(target), name);
            staged.push_back(std::move(m));
        }
        if (!progress->Step(reached, FileNameForDisplay(name))) break;
    }

    // 2. All of them synced with one sync of the file system, renamed in, the room's folder synced once.
    ShowFinishing(*progress, total);
    std::vector<platform::StagedFile*> files;
    for (StagedMove& m : staged) {
        files.push_back(&m.snack);
        if (m.storedDate.Staged()) files.push_back(&m.storedDate);
    }
    const std::vector<std::string> synced = SyncBesideWindows(fileSystem, files, *progress);
    std::size_t next = 0;
    std::vector<StagedMove*> durable;
    bool renaming = true;
    TurnWhenDue turn(*progress);
    for (StagedMove& m : staged) {
        turn();
        const bool dated = m.storedDate.Staged();
        const std::string snackSynced = synced[next++];
        const std::string dateSynced = dated ? synced[next++] : "";
        // Once the whole drive failed, the rest are not renamed in: they stay where they were.
        if (!renaming) continue;
        if (std::string why = !snackSynced.empty() ? snackSynced : m.snack.RenameSynced(); !why.empty()) {
            if (StopsTheBatch(m.snack, stoppedBy)) renaming = false;
            else Report(OyatuNamesText({m.name}) + "を移動できませんでした。\r\n" + why);
            continue;
        }
        if (dated) {
            if (std::string why = !dateSynced.empty() ? dateSynced : m.storedDate.RenameSynced(); !why.empty()) {
                if (StopsTheBatch(m.storedDate, stoppedBy)) renaming = false;
                else Report(OyatuNamesText({m.name}) + "の保存日情報を移動できませんでした。\r\n" + why);
                // The snack stays in its room with its day: the copy without it goes again.
                platform::RemoveFile(m.snack.Target());
                continue;
            }
        } else {
            m.keepSourceDate = true;  // none copied: whatever is at the source stays there
        }
        durable.push_back(&m);
    }
    if (!durable.empty()) {
        if (std::string why = SyncFolderBesideWindows(targetDir, *progress); !why.empty()) {
            std::vector<std::string> names;
            for (const StagedMove* m : durable) names.push_back(m->name);
            Report(OyatuNamesText(names) + "を移動できませんでした。元のおやつはそのまま残っています。\r\n" + why);
            durable.clear();
        }
    }

    // 3. Only then the sources go, each snack with the stored-date file that went with it, and only while
    //    its copy is still the file renamed in: a drive that ignores letter case makes A.pac and a.pac one
    //    file, and a link can lead one copy onto another.
    int moved = 0;
    std::vector<std::string> replaced;
    for (const StagedMove* m : durable) {
        turn();
        if (!m->snack.StillInPlace()) {
            replaced.push_back(m->name);
            continue;
        }
        if (std::string why = platform::RemoveFile(m->source); !why.empty()) {
            Report(OyatuNamesText({m->name}) + "を移動できませんでした。\r\n" + why);
            continue;
        }
        ++moved;
        if (m->keepSourceDate) continue;
        if (std::string why = platform::RemoveFile(StoredDatePath(m->source)); !why.empty())
            Report(OyatuNamesText({m->name}) + "の保存日情報を移動できませんでした。\r\n" + why);
    }
    progress->Close();
    if (!replaced.empty()) Report(CopyReplacedMessage(replaced));
    if (!stoppedBy.empty()) Report(StoppedMessage(stoppedBy, total, moved, "移動しました"));
    else if (reached < total)
        ShowMessage(CancelledMessage(total, moved, total - reached, "移動しました"), kAppTitle, MsgIcon::Information);
}
