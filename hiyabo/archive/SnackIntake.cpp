// Snack intake: snack files move into the current room, archives give up their snacks after a question.
#include "SnackIntake.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ArchiveCapsules.h"
#include "ArchiveCommon.h"
#include "PrivateFolder.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "common/StringRelatedLibrary.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/Transfer.h"
#include "platform/Process.h"
#include "platform/SafeFile.h"

namespace {

const std::string kCrLf = "\r\n";
// A member is a snack below this size, the limit below which the snack lists show a ".pac" file.
constexpr std::int32_t kSnackSizeLimit = 4096;

constexpr ArchiverFlags kBothLibraries = kArchiverLha + kArchiverZip;
constexpr std::int16_t kBothKinds = kArchiveLha + kArchiveZip;

// Per intake kind: the libraries that must be usable, the archive kinds taken, the previous handler's
// extension ("" = never handed on).
struct IntakeRow {
    IntakeKind kind;
    const char* extension;  // upper case, as TakeInFile compares
    ArchiverFlags required;
    std::set<std::int16_t> accepted;
    const char* handlerExtension;
};

const IntakeRow kIntakeRows[] = {
    {IntakeKind::Lzh, "LZH", kArchiverLha, {kArchiveLha}, "lzh"},
    {IntakeKind::Zip, "ZIP", kArchiverZip, {kArchiveZip}, "zip"},
    {IntakeKind::Exe, "EXE", kBothLibraries, {kArchiveLha, kArchiveZip, kBothKinds}, ""},
};

std::function<std::string(const std::string&)> g_previousHandler;

std::string PreviousHandler(const std::string& ext) {
    return g_previousHandler ? g_previousHandler(ext) : GetPreviousHandlerExecutable(ext);
}

void Report(const std::string& text) { ShowMessage(text, kAppTitle, MsgIcon::Exclamation); }

std::string Uppercase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A listed name is extracted again by name; "*" and "?" are wildcards to the archiver libraries, so a name
// holding them is never asked for. Whether the rest passes as one word is the capsule's to say.
bool IsLiteralName(const std::string& name) {
    return !name.empty() && name.find_first_of("*?/\\") == std::string::npos;
}

// A snack member chosen for extraction: its whole stored name, the name it lands under, its listed size.
struct WantedSnack {
    std::string storedName;
    std::string name;
    std::int32_t size = 0;
};

struct SnackSelection {
    std::vector<WantedSnack> wanted;
    std::vector<std::string> skipped;
};

// One intake: a file named on the command line, or every file of one drop. It carries the progress
// window and the information windows' 「以降は表示しない」, and counts what the summary tells.
struct IntakeRun {
    void* window = nullptr;
    std::unique_ptr<Progress> progress;  // over the files of a drop of several; an archive alone starts its own
    std::int32_t stepsDone = 0;          // the drop's steps before the file at hand (StepsOf each file)
    std::size_t filesLeft = 0;           // files of the drop after the one at hand
    std::map<std::string, SnackSelection> listings;  // each archive of the drop listed once
    bool cancelled = false;
    std::int32_t met = 0;                // snacks met: stored, failed, skipped, there already or left by a cancel
    std::int32_t stored = 0;
    std::int32_t failed = 0;             // each failure was reported when it happened
    std::int32_t alreadyThere = 0;       // snacks that lay in the room already: nothing to do
    std::int32_t leftInArchive = 0;      // snacks of an archive not taken because of a cancel
    std::string cancelledArchive;        // that archive
    std::int32_t filesNotReached = 0;    // files of the drop not opened because of a cancel
    std::vector<std::string> skipped;    // names that could not be taken in
    OyatuInfoSeries windows;
};

// Counts what became of one snack the intake met.
void Count(IntakeRun& run, TransferOutcome outcome) {
    if (outcome == TransferOutcome::TooLarge) return;  // not a snack: left alone without a word
    ++run.met;
    if (outcome == TransferOutcome::SameDirectory) ++run.alreadyThere;
    else if (outcome == TransferOutcome::Transferred) ++run.stored;
    else ++run.failed;  // failed, or not reached after a failure of the whole drive, which was told
}

// The program that opened this kind of archive before gets it, as one argument and without a shell.
void HandOver(const IntakeRow& row, const std::string& archiveArgument) {
    if (*row.handlerExtension == '\0') return;
    // The desktop application that opened this type before takes the file through its own desktop entry,
    // which knows how that application wants a file; the previous command is the fallback.
    if (!g_previousHandler && OpenWithPreviousDesktopApplication(row.handlerExtension, archiveArgument)) return;
    const std::string handler = PreviousHandler(row.handlerExtension);
    if (handler.empty()) return;
    if (!platform::StartProgram(handler, {archiveArgument}))
        Report("「" + FileNameForDisplay(handler) + "」を起動できませんでした。" + kCrLf + FileNameForDisplay(archiveArgument));
}

// The staging folder lies in the fridge folder, on the rooms' file system; the room's parent otherwise.
std::string StagingParent() {
    std::error_code ec;
    if (std::filesystem::is_directory(AppSettings.OyatuDir, ec)) return AppSettings.OyatuDir;
    std::string room = AppSettings.CurrentRoomDir;
    while (!room.empty() && room.back() == '/') room.pop_back();
    return GetDirectory(room);
}

// The snacks of a listing that can be extracted exactly as listed. The library takes each stored name at
// its first member only, and the staging folder holds one file per name, so a later member of a stored
// name (even when the first is no snack) and a second snack landing under one name are skipped and named.
SnackSelection SelectSnacks(const std::vector<ArchiveEntry>& entries, std::int32_t count, std::int16_t kind) {
    SnackSelection selection;
    std::set<std::string> storedSeen, landing;
    for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[static_cast<std::size_t>(i)];
        const std::string name = TrimSpaces(entry.Name);
        const std::string stored = entry.Dir + name;
        const bool first = storedSeen.insert(stored).second;
        if (entry.Size >= kSnackSizeLimit) continue;
        if (!first || !IsLiteralName(name) || !CanExtractByName(kind, stored) || !landing.insert(name).second) {
            selection.skipped.push_back(name);
            continue;
        }
        selection.wanted.push_back({stored, name, entry.Size});
    }
    return selection;
}

// Whether the staged file is a plain file of exactly the listed size.
bool ArrivedAsListed(const std::string& staged, std::int32_t size) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(staged, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    const std::uintmax_t actual = std::filesystem::file_size(staged, ec);
    return !ec && size >= 0 && actual == static_cast<std::uintmax_t>(size);
}

// Extracts the wanted snacks with one command and stores them as one batch (one wait for the disk for
// all of them); a cancel stops between two snacks, and what was not stored stays only in the archive.
void ExtractAndStore(IntakeRun& run, const std::string& path, const std::vector<WantedSnack>& wanted) {
    const std::string staging = MakePrivateFolder(StagingParent(), kIntakeStagingPrefix);
    if (staging.empty()) {
        const int error = errno;
        Report("おやつを取り出す作業フォルダを作れませんでした。" + kCrLf + StagingParent() + ": " +
               platform::SystemReasonText(error));
        return;
    }
    std::unique_ptr<Progress> own;
    if (!run.progress)
        own = CurrentDialogs().BeginProgress({kAppTitle, "おやつを取り出して冷蔵庫にしまっています",
                                              static_cast<std::int32_t>(wanted.size()), true, run.window});
    std::vector<std::string> storedNames, staged;
    for (const WantedSnack& w : wanted) {
        storedNames.push_back(w.storedName);
        staged.push_back(staging + w.name);
    }
    // The one pass over a big archive takes a while: it runs beside the progress window, which keeps the
    // event loop turning. A Cancel meanwhile stops the library, and the first snack's step then stops the
    // intake as before any snack.
    Progress& shownIn = own ? *own : *run.progress;
    ArchiverProgress counter;
    RunLibraryBesideWindows(counter, [&] { return shownIn.Turn(); },
                            [&] { ExtractNamesFromArchive(run.window, path, storedNames, staging); });
    std::vector<bool> left(wanted.size(), false);  // not arrived as listed: skipped and named
    std::size_t reached = wanted.size();           // the snacks before a cancel
    BatchHost host;
    host.window = &shownIn;
    host.before = [&](std::size_t i) {
        const std::string shown = FileNameForDisplay(wanted[i].name);
        const bool goOn = own ? own->Step(static_cast<std::int32_t>(i), shown)
                              : run.progress->Step(run.stepsDone + static_cast<std::int32_t>(i), shown);
        if (!goOn) {
            run.cancelled = true;
            run.leftInArchive = static_cast<std::int32_t>(wanted.size() - i);
            run.cancelledArchive = path;
            run.met += run.leftInArchive;
            run.filesNotReached = static_cast<std::int32_t>(run.filesLeft);
            reached = i;
            return BatchStep::Stop;
        }
        if (!ArrivedAsListed(staged[i], wanted[i].size)) {
            run.skipped.push_back(wanted[i].name);
            ++run.met;
            left[i] = true;
            return BatchStep::Leave;
        }
        run.windows.SetMoreFollow(i + 1 < wanted.size() || run.filesLeft > 0);
        return BatchStep::Take;
    };
    const std::vector<TransferOutcome> outcomes = TransferOyatuBatch(
        staged, AppSettings.CurrentRoomDir, true, true, kStoredMessage, false, true, kStoreTexts, &host);
    for (std::size_t i = 0; i < reached; ++i)
        if (!left[i]) Count(run, outcomes[i]);
    RemovePrivateFolder(staging);
}

const IntakeRow* RowOf(IntakeKind kind) {
    for (const IntakeRow& row : kIntakeRows)
        if (row.kind == kind) return &row;
    return nullptr;
}

// The snacks the intake would take from the archive at `path` (listed once per intake); nothing when the
// libraries it needs are missing or it is no archive of this kind.
const SnackSelection* ArchiveSnacks(IntakeRun& run, const std::string& path, const IntakeRow& row) {
    if ((GetArchiverFlags() & row.required) != row.required) return nullptr;
    const std::int16_t kind = GetArchiveKind(path);
    if (row.accepted.count(kind) == 0) return nullptr;
    if (auto listed = run.listings.find(path); listed != run.listings.end()) return &listed->second;
    std::vector<ArchiveEntry> entries;
    // The listing of a big archive takes a while, before any window of the intake's: the windows keep
    // turning meanwhile.
    std::int32_t count = -1;
    RunLibraryBeforeWindows([&] { count = ListArchive(run.window, path, "*.pac", entries); });
    return &run.listings.emplace(path, SelectSnacks(entries, count, kind)).first->second;
}

const IntakeRow* RowOfExtension(const std::string& path) {
    const std::string extension = Uppercase(GetExtension(path));
    for (const IntakeRow& row : kIntakeRows)
        if (extension == row.extension) return &row;
    return nullptr;
}

// The drop's progress steps of one file: one for a snack or any other file, one per snack of an archive.
std::int32_t StepsOf(IntakeRun& run, const std::string& path) {
    const IntakeRow* row = RowOfExtension(path);
    const SnackSelection* selection = row != nullptr ? ArchiveSnacks(run, path, *row) : nullptr;
    return selection != nullptr && !selection->wanted.empty() ? static_cast<std::int32_t>(selection->wanted.size()) : 1;
}

void TakeInArchiveRun(IntakeRun& run, const std::string& path, const IntakeRow& row) {
    const SnackSelection* listed = ArchiveSnacks(run, path, row);
    if (listed == nullptr) return;
    const SnackSelection& selection = *listed;
    if (!selection.wanted.empty()) {
        const bool yes =
            AppSettings.UnArcWithoutConfirm ||
            ShowMessage("このファイルには、おやつが" + std::to_string(selection.wanted.size()) + "個含まれています" +
                            kCrLf + "とりだして保存しますか",
                        kAppTitle, MsgIcon::Exclamation, MsgButtons::YesNo) == IDYES;
        if (!yes) {
            HandOver(row, path);
            return;
        }
        ExtractAndStore(run, path, selection.wanted);
    }
    run.met += static_cast<std::int32_t>(selection.skipped.size());
    run.skipped.insert(run.skipped.end(), selection.skipped.begin(), selection.skipped.end());
    if (selection.wanted.empty()) HandOver(row, GetShortPath(path));
}

bool IsSnackFile(const std::string& path) { return Uppercase(GetExtension(path)) == "PAC"; }

// Stores the snack files among `paths` from `first` on, up to the next file of another kind, as one batch;
// each is a step of the drop's progress, whose Cancel stops between two of them. Gives the index after them.
std::size_t StoreSnackFiles(IntakeRun& run, const std::vector<std::string>& paths, std::size_t first,
                            const std::vector<std::int32_t>& steps) {
    std::size_t end = first;
    while (end < paths.size() && IsSnackFile(paths[end])) ++end;
    const std::vector<std::string> sources(paths.begin() + static_cast<std::ptrdiff_t>(first),
                                           paths.begin() + static_cast<std::ptrdiff_t>(end));
    std::size_t reached = sources.size();  // the snacks before a cancel
    BatchHost host;
    host.window = run.progress.get();
    host.before = [&](std::size_t k) {
        const std::size_t i = first + k;
        if (run.progress && !run.progress->Step(run.stepsDone, FileNameForDisplay(GetFileName(paths[i])))) {
            run.cancelled = true;
            run.filesNotReached = static_cast<std::int32_t>(paths.size() - i);
            reached = k;
            return BatchStep::Stop;
        }
        run.filesLeft = paths.size() - i - 1;
        run.windows.SetMoreFollow(run.filesLeft > 0);
        if (!steps.empty()) run.stepsDone += steps[i];
        return BatchStep::Take;
    };
    const std::vector<TransferOutcome> outcomes = TransferOyatuBatch(
        sources, AppSettings.CurrentRoomDir, true, true, kStoredMessage, false, true, kStoreTexts, &host);
    for (std::size_t k = 0; k < reached; ++k) Count(run, outcomes[k]);
    return end;
}

void TakeInOne(IntakeRun& run, const std::string& path) {
    if (const IntakeRow* row = RowOfExtension(path)) TakeInArchiveRun(run, path, *row);
}

std::string SkippedText(const std::vector<std::string>& names) {
    std::string text = "次のおやつは取り出せなかったため、冷蔵庫に入れていません";
    for (const std::string& name : names) text += kCrLf + FileNameForDisplay(name);
    return text;
}

// An intake of several snacks (or a cancelled one) ends with one summary; a single snack's own window
// said enough, and only its skipped names are told.
void Finish(const IntakeRun& run) {
    if (run.met <= 1 && !run.cancelled) {
        if (!run.skipped.empty()) Report(SkippedText(run.skipped));
        return;
    }
    std::string text = "おやつを" + std::to_string(run.stored) + "個、冷蔵庫にしまいました。";
    if (run.alreadyThere > 0)
        text += kCrLf + std::to_string(run.alreadyThere) + "個は、もともと冷蔵庫に入っていました。";
    if (run.leftInArchive > 0)
        text += kCrLf + "中止したため、「" + FileNameForDisplay(GetFileName(run.cancelledArchive)) + "」の残りのおやつ" +
                std::to_string(run.leftInArchive) + "個は冷蔵庫に入れていません。";
    if (run.filesNotReached > 0)
        text += kCrLf + "中止したため、残りのファイル" + std::to_string(run.filesNotReached) + "個は開いていません。";
    if (run.failed > 0)
        text += kCrLf + std::to_string(run.failed) + "個は冷蔵庫にしまえませんでした。";
    if (!run.skipped.empty()) text += kCrLf + SkippedText(run.skipped);
    const bool allWell = !run.cancelled && run.failed == 0 && run.skipped.empty();
    ShowMessage(text, kAppTitle, allWell ? MsgIcon::Information : MsgIcon::Exclamation);
}

}  // namespace

void SetPreviousHandlerLookupForTesting(std::function<std::string(const std::string& ext)> lookup) {
    g_previousHandler = std::move(lookup);
}

void TakeInFile(void* window, const std::string& path) { TakeInFiles(window, {path}); }

void TakeInFiles(void* window, const std::vector<std::string>& paths) {
    IntakeRun run;
    run.window = window;
    std::vector<std::int32_t> steps;
    if (paths.size() > 1) {
        // The progress counts the snacks of the drop's archives too, so it moves on with every snack.
        std::int32_t total = 0;
        for (const std::string& path : paths) total += steps.emplace_back(StepsOf(run, path));
        run.progress = CurrentDialogs().BeginProgress({kAppTitle, "おやつを冷蔵庫にしまっています", total, true, window});
    }
    for (std::size_t i = 0; i < paths.size() && !run.cancelled; ++i) {
        // Snack files side by side in the drop go in together, with one wait for the disk.
        if (IsSnackFile(paths[i])) {
            i = StoreSnackFiles(run, paths, i, steps) - 1;
            continue;
        }
        if (run.progress && !run.progress->Step(run.stepsDone, FileNameForDisplay(GetFileName(paths[i])))) {
            run.cancelled = true;
            run.filesNotReached = static_cast<std::int32_t>(paths.size() - i);
            break;
        }
        run.filesLeft = paths.size() - i - 1;
        TakeInOne(run, paths[i]);
        if (!steps.empty()) run.stepsDone += steps[i];
    }
    Finish(run);
}

void TakeInArchive(void* window, const std::string& path, IntakeKind kind) {
    const IntakeRow* row = RowOf(kind);
    if (row == nullptr) return;
    IntakeRun run;
    run.window = window;
    TakeInArchiveRun(run, path, *row);
    Finish(run);
}
