// TransferOyatu: every way into or out of the fridge goes through here.
#include "Transfer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/store/LongWork.h"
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

// The user's messages, one per failed step, each naming the snack by its own file name.
std::string MissingMessage(const std::string& name) { return "「" + name + "」が見つからないため、移せませんでした。"; }
std::string NotMovedMessage(const std::string& name, const std::string& why) {
    return "「" + name + "」を移せませんでした。\r\n" + why;
}
std::string CopyFailedMessage(const std::string& names, const std::string& why) {
    return names + "をコピーできませんでした。元のおやつはそのまま残っています。\r\n" + why;
}
std::string StoredDateFailedMessage(const std::string& name) {
    return "「" + name + "」の保存日を記録できませんでした。元のおやつはそのまま残っています。";
}
std::string NoStoredDayMessage(const std::string& name) {
    return "「" + name + "」には保存日情報がないため、開封日はそのままにしました。";
}
std::string RemoveFailedMessage(const std::string& name, const std::string& why) {
    return "「" + name + "」の元のファイルを削除できませんでした。\r\n" + why;
}

// The opening-date shift of a take-out, applied to the copy before it is renamed in. The error would
// name the hidden temporary copy; the user knows the snack by its own name.
std::function<std::string(const std::string&)> ShiftBeforeRename(bool shiftOpeningDate, const std::string& source,
                                                                  const std::string& target, bool* noStoredDay) {
    if (!shiftOpeningDate) return {};
    return [source, target, noStoredDay](const std::string& temp) {
        std::string failed = ShiftOpeningDate(temp, source, noStoredDay);
        return failed.empty() ? failed : "開封日を書き換えられません: " + target;
    };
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

namespace {

// What the checks before a copy found: nothing when the copy may go ahead; otherwise what became of the
// snack and what the user is told ("" for nothing).
struct Checked {
    std::optional<TransferOutcome> outcome;
    std::string message;
    std::string folderFailure;  // the target folder could not be created: why (the same for every snack)
};

// The checks before a snack is copied into `dir` (with its separator): its size, the target folder, the
// source's own folder, a stored-date file another snack there owns and a link at the target leading out
// of it. Gives the target path.
Checked CheckTransfer(const std::string& sourcePath, const std::string& dir, bool recordStoredDate,
                      std::string& target) {
    const std::string name = GetFileName(sourcePath);
    target = dir + name;
    const std::int64_t size = OyatuFileSize(sourcePath);
    if (size > kOyatuMaxFileSize) return {TransferOutcome::TooLarge, "", ""};
    if (size < 0) return {TransferOutcome::Failed, MissingMessage(name), ""};
    if (std::string why = platform::CreateDirectoryLevel(dir.substr(0, dir.size() - 1)); !why.empty())
        return {TransferOutcome::Failed, NotMovedMessage(name, why), why};
    const std::string sourceDir = GetDirectory(sourcePath);
    if (GetShortPath(dir) == GetShortPath(sourceDir) || platform::SameFile(dir, sourceDir))
        return {TransferOutcome::SameDirectory, "", ""};
    // x.pac and x.PAC in one room would share x.osd: each store would move the other's day.
    if (recordStoredDate) {
        if (std::string other = SnackSharingStoredDate(target); !other.empty())
            return {TransferOutcome::Failed, StoredDateClashMessage(name, other), ""};
    }
    if (std::string link = TargetLinkLeadingOut(target, recordStoredDate); !link.empty())
        return {TransferOutcome::Failed, LinkLeadsOutMessage(name, link), ""};
    return {};
}

// The progress of a batch whose host shows its own window: the batch's steps only turn that window (the
// host steps it), and never cancel; the host's Cancel is seen at its next step.
class HostsProgress : public Progress {
public:
    explicit HostsProgress(Progress* window) : window_(window) {}
    bool Step(std::int32_t, const std::string&) override { return Turn(); }
    bool Turn() override {
        if (window_ != nullptr) window_->Turn();
        return true;
    }

private:
    Progress* window_;
};

// One snack of a batch from its staging to its commit.
struct StagedTransfer {
    std::size_t index = 0;
    std::string name;
    std::string source;
    std::string target;
    platform::StagedFile snack;
    platform::StagedFile storedDate;
};

}  // namespace

TransferOutcome TransferOyatu(const std::string& sourcePath, const std::string& targetDir, bool removeSource,
                              bool recordStoredDate, const std::string& message, bool shiftOpeningDate,
                              bool showStored) {
    const std::string name = GetFileName(sourcePath);
    const std::string dir = WithSeparator(targetDir);
    std::string target;
    const Checked checked = CheckTransfer(sourcePath, dir, recordStoredDate, target);
    if (!checked.message.empty()) Report(checked.message);
    if (checked.outcome == TransferOutcome::SameDirectory) ShowOyatuInfo(target, "", false, nullptr, showStored);
    if (checked.outcome) return *checked.outcome;

    bool noStoredDay = false;
    std::optional<platform::FileIdentity> renamedIn;
    std::string why = platform::CopyFileSafely(sourcePath, target,
                                               ShiftBeforeRename(shiftOpeningDate, sourcePath, target, &noStoredDay),
                                               kOyatuMaxFileSize,
                                               // The stored-date file is written into the same folder next;
                                               // its folder sync covers both files.
                                               recordStoredDate ? platform::FolderSync::Later : platform::FolderSync::Now,
                                               &renamedIn);
    if (!why.empty()) {
        Report(CopyFailedMessage("「" + name + "」", why));
        return TransferOutcome::Failed;
    }
    if (recordStoredDate && WriteStoredDate(target) == 0) {
        Report(StoredDateFailedMessage(name));
        return TransferOutcome::Failed;
    }
    // The target must still lead to the copy renamed in: a stored-date file that is a link onto the snack
    // would have replaced it.
    if (!renamedIn || platform::IdentifyFile(target) != renamedIn) {
        Report(CopyReplacedMessage({name}));
        return TransferOutcome::Failed;
    }
    if (noStoredDay) Report(NoStoredDayMessage(name));
    if (removeSource) {
        if (std::string gone = platform::RemoveFile(sourcePath); !gone.empty()) Report(RemoveFailedMessage(name, gone));
    }
    ShowOyatuInfo(target, message, false, nullptr, showStored);
    return TransferOutcome::Transferred;
}

std::vector<TransferOutcome> TransferOyatuBatch(const std::vector<std::string>& sourcePaths, const std::string& targetDir,
                                                bool removeSource, bool recordStoredDate, const std::string& message,
                                                bool shiftOpeningDate, bool showStored, const TransferTexts& texts,
                                                const BatchHost* host) {
    std::vector<TransferOutcome> outcomes(sourcePaths.size(), TransferOutcome::NotReached);
    const auto before = [&](std::size_t i) { return host ? host->before(i) : BatchStep::Take; };
    if (sourcePaths.size() == 1) {
        if (before(0) == BatchStep::Take)
            outcomes[0] = TransferOyatu(sourcePaths[0], targetDir, removeSource, recordStoredDate, message,
                                        shiftOpeningDate, showStored);
        return outcomes;
    }
    const int total = static_cast<int>(sourcePaths.size());
    // A host steps its own window; the batch's steps then go nowhere.
    std::unique_ptr<Progress> progress = host ? std::make_unique<HostsProgress>(host->window)
                                              : BeginOyatuProgress(texts.Progress, total);
    const std::string dir = WithSeparator(targetDir);
    // Only a batch that works in PostPet's folder (out of it or into it) stops for PostPet; snacks taken
    // in from elsewhere go on while it runs.
    const bool intoShelf = platform::SameFile(targetDir, AppSettings.PostPetOyatuDir);
    const bool touchesShelf =
        intoShelf || std::any_of(sourcePaths.begin(), sourcePaths.end(), [](const std::string& source) {
            return platform::SameFile(GetDirectory(source), AppSettings.PostPetOyatuDir);
        });
    const auto postPetRuns = [&] { return touchesShelf && PostPetRunning; };

    // 1. Each snack is checked, written beside its place (with its stored-date file) and shown; nothing
    //    is renamed in yet. The loop stops between snacks once PostPet runs or the user cancels, and at a
    //    failure of the whole target drive, which the next snacks would only meet again.
    std::vector<StagedTransfer> staged;
    staged.reserve(sourcePaths.size());
    std::map<std::string, std::string> storedDateOwners;  // stored-date file -> the staged snack that owns it
    std::optional<platform::FileSystemSync> fileSystem;
    bool cancelled = false;
    std::string stoppedBy;  // why the whole target failed, when it did
    for (std::size_t i = 0; i < sourcePaths.size(); ++i) {
        if (const BatchStep step = before(i); step != BatchStep::Take) {
            if (step == BatchStep::Leave) continue;
            cancelled = true;
            break;
        }
        const std::string& source = sourcePaths[i];
        StagedTransfer t;
        t.index = i;
        t.source = source;
        t.name = GetFileName(source);
        const Checked checked = CheckTransfer(source, dir, recordStoredDate, t.target);
        outcomes[i] = checked.outcome.value_or(TransferOutcome::Failed);
        if (!checked.folderFailure.empty()) {
            stoppedBy = checked.folderFailure;
            break;
        }
        if (!checked.message.empty()) Report(checked.message);
        if (checked.outcome == TransferOutcome::SameDirectory) ShowOyatuInfo(t.target, "", false, nullptr, showStored);
        // Watches the target's file system from before the first copy is written (the folder exists now).
        if (!checked.outcome && !fileSystem) fileSystem.emplace(dir);
        // Two snacks of this batch that differ only in letter case would share one stored-date file too.
        const auto owner = recordStoredDate ? storedDateOwners.find(StoredDatePath(t.target)) : storedDateOwners.end();
        if (!checked.outcome && owner != storedDateOwners.end()) {
            Report(StoredDateClashMessage(t.name, owner->second));
        } else if (!checked.outcome) {
            bool noStoredDay = false;
            int storedDay = 0;
            if (std::string why = t.snack.Copy(source, t.target,
                                               ShiftBeforeRename(shiftOpeningDate, source, t.target, &noStoredDay),
                                               kOyatuMaxFileSize);
                !why.empty()) {
                if (StopsTheBatch(t.snack, stoppedBy)) break;
                Report(CopyFailedMessage("「" + t.name + "」", why));
            } else if (recordStoredDate && (storedDay = StageStoredDate(t.target, t.storedDate)) == 0) {
                if (StopsTheBatch(t.storedDate, stoppedBy)) break;
                Report(StoredDateFailedMessage(t.name));
            } else {
                if (noStoredDay) Report(NoStoredDayMessage(t.name));
                ShowStagedOyatuInfo(t.snack.TempPath(), t.target, storedDay, message, showStored);
                if (recordStoredDate) storedDateOwners.emplace(StoredDatePath(t.target), t.name);
                staged.push_back(std::move(t));
            }
        }
        if (postPetRuns()) break;
        if (!progress->Step(static_cast<std::int32_t>(i + 1), GetFileName(source))) {
            cancelled = i + 1 < sourcePaths.size();
            break;
        }
        if (postPetRuns()) break;
    }
    // 2. Every staged file is synced (one sync of the file system for all of them), renamed in, the snack
    //    before its stored-date file, and the target folder is synced once: two waits for the disk in all
    //    instead of three per snack.
    ShowFinishing(*progress, total);
    // PostPet started while the batch worked (the monitor ticks in every window the batch shows, the last
    // step included): from here on nothing changes the shelf. Copies into the shelf are dropped; copies out
    // of it go in, and their sources stay.
    // The monitor goes on ticking in the messages of the steps below, so each step that would change the
    // shelf asks again.
    bool stoppedForPostPet = postPetRuns();
    const auto seesPostPet = [&] { return stoppedForPostPet = stoppedForPostPet || postPetRuns(); };
    std::vector<std::string> dropped;  // shown as taken out while staged, yet never put on the shelf
    if (stoppedForPostPet && intoShelf) {
        for (const StagedTransfer& t : staged) dropped.push_back(t.name);
        staged.clear();
    }
    std::vector<platform::StagedFile*> files;
    for (StagedTransfer& t : staged) {
        files.push_back(&t.snack);
        if (t.storedDate.Staged()) files.push_back(&t.storedDate);
    }
    const std::vector<std::string> synced =
        fileSystem ? SyncBesideWindows(*fileSystem, files, *progress) : std::vector<std::string>();
    std::size_t next = 0;
    std::vector<const StagedTransfer*> durable;
    bool renaming = true;
    TurnWhenDue turn(*progress);
    for (StagedTransfer& t : staged) {
        turn();
        const bool dated = t.storedDate.Staged();
        const std::string snackSynced = synced[next++];
        const std::string dateSynced = dated ? synced[next++] : "";
        // Once the whole drive failed, the rest are not renamed in: they stay where they were.
        if (!renaming) continue;
        if (intoShelf && seesPostPet()) {
            dropped.push_back(t.name);
            continue;
        }
        if (std::string why = !snackSynced.empty() ? snackSynced : t.snack.RenameSynced(); !why.empty()) {
            if (StopsTheBatch(t.snack, stoppedBy)) renaming = false;
            else Report(CopyFailedMessage("「" + t.name + "」", why));
        } else if (dated && (!dateSynced.empty() || !t.storedDate.RenameSynced().empty())) {
            if (StopsTheBatch(t.storedDate, stoppedBy)) renaming = false;
            else Report(StoredDateFailedMessage(t.name));
        } else {
            durable.push_back(&t);
        }
    }
    if (!durable.empty()) {
        if (std::string why = SyncFolderBesideWindows(dir.substr(0, dir.size() - 1), *progress); !why.empty()) {
            std::vector<std::string> names;
            for (const StagedTransfer* t : durable) names.push_back(t->name);
            Report(CopyFailedMessage(OyatuNamesText(names), why));
            durable.clear();
        }
    }

    // 3. Only now, each source whose copy is on disk and still in its place goes. A drive that ignores
    //    letter case makes A.pac and a.pac one file, and a link in the target can lead one copy onto
    //    another: the copy renamed in first is then gone, and its source is all that is left of it.
    std::vector<std::string> replaced;
    for (const StagedTransfer* t : durable) {
        turn();
        if (!t->snack.StillInPlace()) {
            replaced.push_back(t->name);
            outcomes[t->index] = TransferOutcome::Failed;
            continue;
        }
        outcomes[t->index] = TransferOutcome::Transferred;
        if (!removeSource || seesPostPet()) continue;
        if (std::string gone = platform::RemoveFile(t->source); !gone.empty()) Report(RemoveFailedMessage(t->name, gone));
    }
    progress->Close();
    if (!replaced.empty()) Report(CopyReplacedMessage(replaced));
    const auto count = [&](TransferOutcome o) { return static_cast<int>(std::count(outcomes.begin(), outcomes.end(), o)); };
    if (!stoppedBy.empty()) {
        Report(StoppedMessage(stoppedBy, total, count(TransferOutcome::Transferred), texts.Done));
    } else if ((cancelled && !host) || stoppedForPostPet) {
        std::string text = CancelledMessage(total, count(TransferOutcome::Transferred),
                                            count(TransferOutcome::NotReached), texts.Done,
                                            stoppedForPostPet ? kStoppedForPostPetText : kCancelledText);
        if (stoppedForPostPet && removeSource && !intoShelf && count(TransferOutcome::Transferred) > 0)
            text += kSourcesKeptForPostPetText;
        if (!dropped.empty()) text += "\r\n" + OyatuNamesText(dropped) + kNotTakenOutForPostPetText;
        ShowMessage(text, kAppTitle, MsgIcon::Information);
    }
    return outcomes;
}

std::string CopyReplacedMessage(const std::vector<std::string>& names) {
    return OyatuNamesText(names) +
           "は、移した先のファイルがほかのおやつに置き換えられたか見つからないため、元の場所に残しました。\r\n"
           "大文字と小文字を区別しないドライブでは、大文字と小文字だけが違う名前のおやつは同じファイルになります。";
}

std::string LinkLeadsOutMessage(const std::string& name, const std::string& linkName) {
    return "移す先の「" + linkName + "」がフォルダの外を指すリンクのため、「" + name +
           "」を移せませんでした。元のおやつはそのまま残っています。";
}

std::string TargetLinkLeadingOut(const std::string& target, bool withStoredDate) {
    if (!platform::StaysInItsFolder(target)) return GetFileName(target);
    if (withStoredDate && !platform::StaysInItsFolder(StoredDatePath(target))) return GetFileName(StoredDatePath(target));
    return "";
}

bool StopsTheBatch(const platform::StagedFile& file, std::string& why) {
    if (!platform::ConcernsWholeDrive(file.Error())) return false;
    why = platform::SystemReasonText(file.Error());
    return true;
}

std::string StoppedMessage(const std::string& why, int total, int done, const std::string& doneVerb) {
    return "途中で中止しました。" + why + "。\r\n" + std::to_string(total) + "個のうち" + std::to_string(done) +
           "個のおやつを" + doneVerb + "。\r\n残りの" + std::to_string(total - done) + "個は元の場所にそのまま残っています。";
}

std::vector<TransferOutcome> StoreOyatu(const std::vector<std::string>& fileNames) {
    std::vector<std::string> sources;
    for (const std::string& name : fileNames) sources.push_back(AppSettings.PostPetOyatuDir + "/" + name);
    return TransferOyatuBatch(sources, AppSettings.CurrentRoomDir, AppSettings.DuplicateOyatuShelf, true,
                              kStoredMessage, false, true, kStoreTexts);
}

std::vector<TransferOutcome> TakeOutOyatu(const std::vector<std::string>& fileNames) {
    std::vector<std::string> sources;
    for (const std::string& name : fileNames) sources.push_back(AppSettings.CurrentRoomDir + "/" + name);
    return TransferOyatuBatch(sources, AppSettings.PostPetOyatuDir, AppSettings.DuplicateOyatuRef, false,
                              kTakenOutMessage, true, false, kTakeOutTexts);
}
