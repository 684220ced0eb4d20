// PackOyatu and UnpackOyatu: vacuum packs through the LHA capsule, never losing a snack on the way.
#include "VacuumPack.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "ArchiveCommon.h"
#include "PrivateFolder.h"
#include "UnLhaCapsule.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/LongWork.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/store/Startup.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace {

std::function<bool(const std::string&, const std::string&)> g_fault;

bool Fault(const std::string& step, const std::string& path) { return g_fault && g_fault(step, path); }

const std::string kCrLf = "\r\n";
// The LHA library's full check: every member read through its CRC.
constexpr int kFullArchiveCheck = 2;
// Its quick check: the file is an archive whose headers it can walk.
constexpr int kHeaderCheck = 1;
// How much of the library's own account of a failure is shown to the user.
constexpr std::size_t kShownOutputLines = 8;

void Report(const std::string& text) { ShowMessage(text, kAppTitle, MsgIcon::Exclamation); }

std::string WithSeparator(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string FilterOfPacks() { return std::string(kPackFileDescription) + '\0' + "*." + kPackExtension; }

std::string FoldAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One file of the folder as it was when the operation looked.
struct FolderFile {
    std::string name;
    std::uintmax_t size = 0;
};

// The regular files (links followed) of a folder, without its subfolders; `keep` chooses by name.
std::vector<FolderFile> FilesOf(const std::string& dir, const std::function<bool(const std::string&)>& keep) {
    std::vector<FolderFile> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        std::string name = it->path().filename().string();
        if (!keep(name)) continue;
        std::uintmax_t size = it->file_size(ignored);
        files.push_back({name, ignored ? 0 : size});
    }
    return files;
}

// The files with snacks before stored-date files, and the other way round.
std::vector<FolderFile> SnacksFirst(std::vector<FolderFile> files) {
    std::stable_partition(files.begin(), files.end(), [](const FolderFile& f) { return !IsStoredDateName(f.name); });
    return files;
}

std::vector<FolderFile> DatesFirst(std::vector<FolderFile> files) {
    std::stable_partition(files.begin(), files.end(), [](const FolderFile& f) { return IsStoredDateName(f.name); });
    return files;
}

// The names the "a" command takes for "*.pac *.osd" (letter case ignored, as the library does).
bool IsPackedName(const std::string& name) {
    std::string folded = FoldAscii(name);
    return EndsWith(folded, ".pac") || EndsWith(folded, ".osd");
}

// Syncs one file's bytes, or a folder's entries (what was renamed into it).
std::string SyncPath(const std::string& p) {
    int fd = ::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return p + ": " + platform::SystemReasonText(errno);
    bool ok = ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    return ok ? "" : p + ": " + platform::SystemReasonText(saved);
}

// Writes out everything pending on the file system that holds `folder` (new files and renames alike):
// one call for a whole folder of extracted files instead of a sync per file.
std::string SyncFileSystemOf(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return folder + ": " + platform::SystemReasonText(errno);
    bool ok = ::syncfs(fd) == 0;
    int saved = errno;
    ::close(fd);
    return ok ? "" : folder + ": " + platform::SystemReasonText(saved);
}

std::string MoveFile(const std::string& from, const std::string& to) {
    if (Fault("rename", from)) return from + ": " + platform::SystemReasonText(EACCES);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? from + ": " + platform::SystemReasonText(ec.value()) : "";
}

std::string DeleteFile(const std::string& path) {
    if (Fault("remove", path)) return path + ": " + platform::SystemReasonText(EACCES);
    return platform::RemoveFile(path);
}

// The first lines of the library's output, which say what it could not do.
std::string OutputExcerpt(const std::string& output) {
    std::string shown;
    std::size_t lines = 0, start = 0;
    while (start < output.size() && lines < kShownOutputLines) {
        std::size_t end = output.find("\r\n", start);
        if (end == std::string::npos) end = output.size();
        if (end > start) {
            shown += kCrLf + output.substr(start, end - start);
            ++lines;
        }
        start = end + 2;
    }
    return shown;
}

std::string JoinLines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += kCrLf + n;
    return text;
}

// What the pack's own listing says: sizes by name, and the members the library would not deliver.
struct PackListing {
    std::map<std::string, std::int32_t> sizes;
    std::vector<std::string> skipped;  // members the library lists as skipped (unusable name, header, size)
    bool damaged = false;              // the library could not walk the whole archive
};

// The name in a library line "Skipped <name> (<why>)".
std::string SkippedName(const std::string& line) {
    const std::string start = "Skipped ";
    if (line.rfind(start, 0) != 0) return "";
    const std::size_t why = line.rfind(" (");
    return line.substr(start.size(), why == std::string::npos || why < start.size() ? std::string::npos
                                                                                     : why - start.size());
}

// Reads the pack's listing for `pattern` (about `expectedSize` bytes of text); "" or why the pack cannot be
// trusted.
std::string ListPack(void* window, const std::string& pack, const std::string& pattern, std::size_t expectedSize,
                     PackListing& listing) {
    const std::string text = LhaListText(window, pack, pattern, expectedSize);
    std::vector<ArchiveEntry> entries;
    LhaListFromText(text, entries);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::string name = SkippedName(line); !name.empty()) listing.skipped.push_back(name);
        if (line.rfind("The archive is damaged", 0) == 0) listing.damaged = true;
        start = end + 1;
    }
    // No entries is believed only when the library says so; a listing that did not run says nothing.
    if (entries.empty() && listing.skipped.empty() && text.find("no file") == std::string::npos)
        return "パックの中身を一覧できませんでした";
    for (const ArchiveEntry& e : entries) {
        if (!e.Dir.empty()) continue;  // the packs written here hold plain names only
        if (!listing.sizes.emplace(e.Name, e.Size).second) return "「" + e.Name + "」がパックに二つ入っています";
    }
    return "";
}

// Whether the pack names every file with its size.
std::string CheckListing(void* window, const std::string& pack, const std::vector<FolderFile>& files) {
    PackListing listing;
    if (std::string why = ListPack(window, pack, "*.*", files.size() * kListingBytesPerMember, listing); !why.empty())
        return why;
    for (const FolderFile& f : files) {
        auto found = listing.sizes.find(f.name);
        if (found == listing.sizes.end()) return "「" + f.name + "」がパックに入っていません";
        if (found->second < 0 || static_cast<std::uintmax_t>(found->second) != f.size)
            return "「" + f.name + "」の大きさがパックと合いません";
    }
    return "";
}

// Checks that the pack names every file with its size and passes the library's CRC test. The two read the
// pack independently, so the CRC test runs on a thread of its own beside the listing.
std::string VerifyPack(void* window, const std::string& pack, const std::vector<FolderFile>& files) {
    int crcPassed = 0;
    auto testCrc = [&] { crcPassed = CallArchiverCheckArchive(ArchiverLibrary::Lha, GetShortPath(pack), kFullArchiveCheck); };
    std::thread tester;
    try {
        tester = std::thread(testCrc);
    } catch (const std::system_error&) {
        testCrc();  // no thread to be had: one after the other
    }
    const std::string why = CheckListing(window, pack, files);
    if (tester.joinable()) tester.join();
    if (!why.empty()) return why;
    return crcPassed == 0 ? "パックファイルの検査に失敗しました" : "";
}

bool LhaUsable() { return (GetArchiverFlags() & kArchiverLha) != 0; }

// How often the progress window is stepped (and repainted) while the library works.
constexpr std::chrono::milliseconds kProgressInterval{50};
// How many deletions pass between two steps of the progress window once the work is committed.
constexpr int kDeletionsPerStep = 200;

// Runs `work` on a worker thread, as the library's calls block, and steps `progress` with the members the
// library has done until the work returns (with kCheckingProgressText once the library has done them all),
// and once more with `total` after it; true when the user pressed Cancel meanwhile (the library was then
// told to stop at its next member). The work touches no window and no dialog.
bool RunBesideProgress(Progress& progress, ArchiverProgress& counter, int total, const std::function<void()>& work) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    auto body = [&] {
        try {
            LhaProgressScope scope(counter);
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_one();
    };
    std::thread worker;
    try {
        worker = std::thread(body);
    } catch (const std::system_error&) {
        body();  // no thread to be had: the work runs here, without steps
    }
    bool cancelled = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (finished.wait_for(lock, kProgressInterval, [&] { return done; })) break;
        }
        const int count = counter.done;
        if (!progress.Step(count, count >= total ? kCheckingProgressText : "") && !cancelled) {
            cancelled = true;
            counter.stop = true;
        }
    }
    if (worker.joinable()) worker.join();
    if (failure) std::rethrow_exception(failure);
    // The work is done but not yet committed: the last moment a Cancel still leaves everything as it was.
    return !progress.Step(total, kCheckingProgressText) || cancelled;
}

// What the user is told of a command that stopped at its Cancel before anything changed.
std::string CancelledUntouched(const std::string& placeName) {
    return std::string(kCancelledText) + kCrLf + placeName + "のおやつはそのまま残っています。";
}

// Writes the pack into `newPack` and checks it: every file listed with its size, and the CRC test.
std::string WriteCheckedPack(void* window, const std::string& newPack, const std::string& dir,
                             const std::vector<FolderFile>& files) {
    const std::string output = LhaAdd(window, "", newPack, "*.pac *.osd", dir);
    std::error_code ec;
    if (!fs::is_regular_file(newPack, ec)) return "パックファイルが書かれませんでした" + OutputExcerpt(output);
    if (std::string why = VerifyPack(window, newPack, files); !why.empty()) return why;
    return SyncPath(newPack);
}

}  // namespace

void SetPackFaultForTesting(std::function<bool(const std::string& step, const std::string& path)> hook) {
    g_fault = std::move(hook);
}

PackOutcome PackOyatu(const std::string& directory, const std::string& placeName, void* window) {
    // The uninstall packs without looking at the library flags, so the check is made here.
    if (!LhaUsable()) {
        Report("LHAライブラリが使えないため、" + placeName + "の真空パックを作れません。" + kCrLf +
               "おやつはそのまま残っています。");
        return PackOutcome::Failed;
    }
    const std::string dir = WithSeparator(directory);
    // A folder without snacks is said at once, before the user is asked for a pack's name.
    const std::vector<FolderFile> files = FilesOf(dir, IsPackedName);
    if (files.empty()) {
        Report(placeName + "には真空パックにするおやつがありません");
        return PackOutcome::Nothing;
    }
    ShowMessage(placeName + "のなかのおやつを真空パックファイルに移動します", kAppTitle);
    std::string pack = ShowSaveFileDialog(nullptr, FilterOfPacks(), ".", "作製する真空パックファイルの選択");
    if (pack.empty()) return PackOutcome::Cancelled;
    if (GetExtension(pack).empty()) pack += std::string(".") + kPackExtension;
    std::error_code ec;
    if (fs::exists(pack, ec)) {
        int answer = ShowMessage(pack + "はすでに存在します" + kCrLf + "上書きしてよろしいですか", kAppTitle,
                                 MsgIcon::Exclamation, MsgButtons::YesNo);
        // The old pack is replaced only by the rename of a checked new one, so it survives a failure.
        if (answer != IDYES) return PackOutcome::Cancelled;
    }

    const std::string failed = placeName + "の真空パックを作れませんでした。おやつはそのまま残っています。";
    const std::string staging = MakePrivateFolder(GetDirectory(pack), kPackStagingPrefix);
    if (staging.empty()) {
        const int error = errno;
        Report(failed + kCrLf + GetDirectory(pack) + ": " + platform::SystemReasonText(error));
        return PackOutcome::Failed;
    }
    const std::string newPack = staging + GetFileName(pack);
    Fault("add", dir);
    const int total = static_cast<int>(files.size());
    std::unique_ptr<Progress> progress = BeginOyatuProgress(kPackProgressText, total);
    ArchiverProgress counter;
    std::string why;
    // Until the checked pack is renamed in, a Cancel throws it away and the folder is as it was.
    bool cancelled = !progress->Step(0);
    if (!cancelled)
        cancelled = RunBesideProgress(*progress, counter, total, [&] { why = WriteCheckedPack(window, newPack, dir, files); });
    if (!cancelled && why.empty()) why = MoveFile(newPack, pack);
    if (!cancelled && why.empty()) {
        ShowFinishing(*progress, total);
        why = SyncPath(GetDirectory(pack));  // the pack's own bytes were synced before the rename
    }
    RemovePrivateFolder(staging);
    if (cancelled) {
        ShowMessage(CancelledUntouched(placeName), kAppTitle, MsgIcon::Information);
        return PackOutcome::Cancelled;
    }
    if (!why.empty()) {
        Report(failed + kCrLf + why);
        return PackOutcome::Failed;
    }

    // Exactly the packed files go, each only while it still is what the pack holds; snacks before their
    // stored-date files, so that a snack a cut leaves in the folder keeps its day.
    std::vector<std::string> kept;
    int deleted = 0;
    struct stat packed {};
    const bool packSeen = ::stat(pack.c_str(), &packed) == 0;
    for (const FolderFile& f : SnacksFirst(files)) {
        if (++deleted % kDeletionsPerStep == 0) progress->Step(total, kFinishingProgressText);
        const std::string path = dir + f.name;
        struct stat now {};  // one look (links followed) serves both tests
        const bool seen = ::stat(path.c_str(), &now) == 0;
        if (seen && packSeen && now.st_dev == packed.st_dev && now.st_ino == packed.st_ino)
            continue;  // a pack named like a snack replaced it
        if (!seen || !S_ISREG(now.st_mode) || static_cast<std::uintmax_t>(now.st_size) != f.size) {
            kept.push_back(f.name);
            continue;
        }
        if (!DeleteFile(path).empty()) kept.push_back(f.name);
    }
    if (!kept.empty())
        Report("次のファイルはパックに入りましたが、" + placeName + "から削除できませんでした" + JoinLines(kept));
    ShowMessage(placeName + "の中のおやつは、" + kCrLf + pack + kCrLf + "にパックされました", kAppTitle);
    return PackOutcome::Done;
}

namespace {

// Moves every file named in `names` from one folder to another; on a failure moves the moved ones back.
std::string MoveAll(const std::string& from, const std::string& to, const std::vector<FolderFile>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string why = MoveFile(from + names[i].name, to + names[i].name);
        if (why.empty()) continue;
        for (std::size_t j = i; j-- > 0;) MoveFile(to + names[j].name, from + names[j].name);
        return "「" + names[i].name + "」を置き換えられません" + kCrLf + why;
    }
    return "";
}

// Every non-folder entry of a folder (files, links, whatever else lies there), as the "*.*" delete saw it.
std::vector<FolderFile> EntriesOf(const std::string& dir) {
    std::vector<FolderFile> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) continue;
        if (it->path().filename() == platform::kWorkFolderMarker) continue;
        entries.push_back({it->path().filename().string(), 0});
    }
    return entries;
}

// The listed members that did not arrive in `staging` as listed (missing, or of another size).
std::vector<std::string> MissingFrom(const std::string& staging, const PackListing& listing) {
    std::vector<std::string> missing;
    for (const auto& [name, size] : listing.sizes) {
        struct stat staged {};
        if (::stat((staging + name).c_str(), &staged) != 0 || !S_ISREG(staged.st_mode) || size < 0 ||
            staged.st_size != static_cast<off_t>(size))
            missing.push_back(name);
    }
    return missing;
}

// The name under which an unpack's old files wait for removal once the new ones are in: the commit point
// (the start-up recovery puts back what lies in an aside folder, and removes what lies in a done folder).
std::string DoneFolderOf(const std::string& aside) {
    std::string name = aside.substr(0, aside.size() - 1);  // without the final "/"
    const std::size_t cut = name.rfind('/') + 1;
    return name.substr(0, cut) + kUnpackDonePrefix + name.substr(cut + std::string(kUnpackAsidePrefix).size()) + "/";
}

// A room's folder swapped whole for a staged one: its real path and the staging folder beside it.
struct FolderSwap {
    std::string folder;   // the room's real folder (links followed), without a final "/"
    std::string staging;  // beside it, ending with "/"; "" when the folder is not swapped
};

// True when `folder` holds a subfolder (not a link to one), or cannot be read.
bool HoldsSubfolder(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) return true;
    }
    return static_cast<bool>(ec);
}

// Stages beside `dir` when its folder can be swapped whole: it holds no subfolder (those stay, as with the
// file-by-file way), the program is not working in it, and the staging folder made beside it lies on the
// same file system.
FolderSwap PlanSwap(const std::string& dir) {
    FolderSwap swap;
    std::error_code ec;
    const fs::path real = fs::canonical(dir, ec);
    if (ec || real == real.root_path() || platform::SameFile(".", real.string()) || HoldsSubfolder(real.string()))
        return swap;
    struct stat room {}, made {};
    if (::stat(real.c_str(), &room) != 0) return swap;
    const std::string staging = MakePrivateFolder(real.parent_path().string(), kUnpackStagingPrefix);
    if (staging.empty()) return swap;
    if (::stat(staging.c_str(), &made) != 0 || made.st_dev != room.st_dev) {
        RemovePrivateFolder(staging);
        return swap;
    }
    swap.folder = real.string();
    swap.staging = staging;
    return swap;
}

// Swaps the staged folder, given the room folder's owner and mode, for the room's folder in one step and
// makes the swap durable: whatever the cut, the room holds all the old files or all the new ones. The old
// files then lie under the staging name. False, with nothing swapped, when the system cannot swap (a file
// system without the exchange) or the swap cannot be made durable: the caller moves the files one by one.
bool SwapFolders(const FolderSwap& swap) {
    const std::string staged = swap.staging.substr(0, swap.staging.size() - 1);
    struct stat room {}, made {};
    if (::stat(swap.folder.c_str(), &room) != 0 || ::stat(staged.c_str(), &made) != 0) return false;
    if ((made.st_uid != room.st_uid || made.st_gid != room.st_gid) &&
        ::chown(staged.c_str(), room.st_uid, room.st_gid) != 0)
        return false;
    // A subfolder made in the room while the pack was extracted must stay: it is left to the file-by-file way.
    if (::chmod(staged.c_str(), room.st_mode & 07777) != 0 || HoldsSubfolder(swap.folder) || Fault("exchange", swap.folder))
        return false;
    if (!platform::ExchangeWithWorkFolder(staged, swap.folder)) return false;
    // The old files may go only once the swap is on disk; a swap that cannot be made so is undone.
    if (SyncPath(GetDirectory(swap.folder)).empty()) return true;
    platform::ExchangeWithWorkFolder(staged, swap.folder);
    return false;
}

// Removes a committed unpack's old files from the work folder that holds them, and the folder once it is
// empty; the files that stay are named as the user knew them, in `dir`.
void RemoveOldFiles(const std::string& folder, const std::vector<FolderFile>& old, const std::string& dir,
                    Progress& progress, int total) {
    std::vector<std::string> left;
    int deleted = 0;
    for (const FolderFile& f : old) {
        if (!DeleteFile(folder + f.name).empty()) left.push_back(dir + f.name);
        if (++deleted % kDeletionsPerStep == 0) progress.Step(total, kFinishingProgressText);
    }
    if (left.empty())
        platform::RemoveWorkFolderIfEmpty(folder, {kMovedInRecord});
    else
        Report("解凍しましたが、次の古いファイルを削除できませんでした" + JoinLines(left));
}

}  // namespace

PackOutcome UnpackOyatu(const std::string& directory, const std::string& placeName, void* window) {
    int answer = ShowMessage("おやつの真空パックの解凍をおこなうと、現在" + placeName +
                                 "に入っているおやつはすべて失われます" + kCrLf + "よろしいですか",
                             kAppTitle, MsgIcon::Exclamation, MsgButtons::YesNo);
    if (answer != IDYES) return PackOutcome::Cancelled;
    const std::string pack = ShowOpenFileDialog(nullptr, FilterOfPacks(), ".", "真空パックファイルを選択してください");
    if (pack.empty()) return PackOutcome::Cancelled;
    const std::string dir = WithSeparator(directory);
    const std::string untouched = placeName + "のおやつはそのまま残っています。";
    const std::string notUnpacked = std::string(kPackFileDescription) + kCrLf + pack + kCrLf;
    if (!LhaUsable()) {
        Report("LHAライブラリが使えないため、真空パックを解凍できません。" + untouched);
        return PackOutcome::Failed;
    }
    // The archive's headers are checked here; each member's CRC is checked as it is extracted, and a
    // member that fails is missing from the staging folder, which stops the unpack below.
    if (CallArchiverCheckArchive(ArchiverLibrary::Lha, GetShortPath(pack), kHeaderCheck) == 0) {
        Report(notUnpacked + "はLHAの書庫として読めないため、解凍しませんでした。" + untouched);
        return PackOutcome::Failed;
    }
    if (std::string why = platform::CreateDirectoryLevel(dir.substr(0, dir.size() - 1)); !why.empty()) {
        Report("真空パックを解凍できませんでした。" + kCrLf + why);
        return PackOutcome::Failed;
    }
    const bool toShelf = GetShortPath(dir) == GetShortPath(WithSeparator(AppSettings.PostPetOyatuDir));
    const std::string pattern = toShelf ? "*.pac" : "*.*";
    const std::string failed = "真空パックを解凍できませんでした。" + untouched;

    // Every member the pack holds must come out; one the library skips stops the unpack before anything moves.
    PackListing listing;
    // A pack of snacks lists in fewer bytes than it holds.
    std::error_code sizeError;
    const std::uintmax_t packSize = fs::file_size(pack, sizeError);
    if (std::string why = ListPack(window, pack, pattern, sizeError ? 0 : packSize, listing); !why.empty()) {
        Report(failed + kCrLf + why);
        return PackOutcome::Failed;
    }
    if (!listing.skipped.empty() || listing.damaged) {
        Report(notUnpacked + (listing.skipped.empty() ? "は壊れているため、解凍しませんでした。"
                                                      : "の次のファイルを取り出せないため、解凍しませんでした。") +
               untouched + JoinLines(listing.skipped));
        return PackOutcome::Failed;
    }
    if (listing.sizes.empty()) {
        Report(notUnpacked + "には" + placeName + "に解凍できるおやつが入っていないため、解凍しませんでした。" + untouched);
        return PackOutcome::Failed;
    }
    // The chosen pack may lie in the folder itself: it is never one of the old files, nor replaced by a member.
    const std::string packName = GetFileName(pack);
    const bool packInside = platform::SameFile(dir + packName, pack);
    if (packInside && listing.sizes.count(packName) != 0) {
        Report(notUnpacked + "には同じ名前のファイル「" + packName + "」が入っているため、解凍しませんでした。" + untouched);
        return PackOutcome::Failed;
    }

    // A room's new files are staged beside it and swapped in whole. The shelf (PostPet's folder), a room
    // the pack lies in and a room with subfolders get them file by file from a staging folder inside.
    const FolderSwap swap = toShelf || packInside ? FolderSwap{} : PlanSwap(dir);
    const std::string staging = swap.staging.empty() ? MakePrivateFolder(dir, kUnpackStagingPrefix) : swap.staging;
    if (staging.empty()) {
        const int error = errno;
        Report(failed + kCrLf + dir + ": " + platform::SystemReasonText(error));
        return PackOutcome::Failed;
    }
    const int total = static_cast<int>(listing.sizes.size());
    std::unique_ptr<Progress> progress = BeginOyatuProgress(kUnpackProgressText, total);
    ArchiverProgress counter;
    std::string output, why;
    std::vector<std::string> missing;
    // Until the new files replace the old ones, a Cancel throws them away and the folder is as it was.
    bool cancelled = !progress->Step(0);
    if (!cancelled)
        cancelled = RunBesideProgress(*progress, counter, total, [&] {
            output = LhaExtract(window, pack, pattern, staging);
            missing = MissingFrom(staging, listing);
            if (missing.empty()) why = SyncFileSystemOf(staging);
        });
    if (cancelled) {
        RemovePrivateFolder(staging);
        ShowMessage(CancelledUntouched(placeName), kAppTitle, MsgIcon::Information);
        return PackOutcome::Cancelled;
    }
    if (!missing.empty()) {
        RemovePrivateFolder(staging);
        Report(notUnpacked + "の次のファイルを取り出せないため、解凍しませんでした。" + untouched + JoinLines(missing) +
               OutputExcerpt(output));
        return PackOutcome::Failed;
    }
    ShowFinishing(*progress, total);
    const std::string unpacked =
        std::string(kPackFileDescription) + kCrLf + pack + kCrLf + "から" + placeName + "におやつを解凍しました";

    if (why.empty() && !swap.staging.empty() && SwapFolders(swap)) {
        // Committed: the old files, now under the staging name, are only removed.
        RemoveOldFiles(staging, EntriesOf(staging), dir, *progress, total);
        ShowMessage(unpacked, kAppTitle);
        return PackOutcome::Done;
    }

    const std::vector<FolderFile> incoming =
        FilesOf(staging, [](const std::string& name) { return name != platform::kWorkFolderMarker; });

    // The old files wait in a folder the start-up recovery puts back until the new ones are in and on disk.
    std::string aside;
    if (why.empty()) {
        aside = MakePrivateFolder(dir, kUnpackAsidePrefix);
        if (aside.empty()) why = dir + ": " + platform::SystemReasonText(errno);
    }
    if (why.empty()) why = RecordMovedIn(staging, aside);
    if (why.empty()) why = SyncPath(dir);  // the aside folder's own entry
    std::vector<FolderFile> old;
    for (const FolderFile& f : EntriesOf(dir))
        if (!(packInside && f.name == packName)) old.push_back(f);
    // Old snacks leave before their stored-date files, new ones arrive after theirs: a snack never stands
    // in the folder without its day.
    old = SnacksFirst(old);
    if (why.empty()) why = MoveAll(dir, aside, old);
    if (why.empty()) {
        why = MoveAll(staging, dir, DatesFirst(incoming));
        if (!why.empty()) MoveAll(aside, dir, old);
    }
    if (why.empty()) why = SyncFileSystemOf(dir);
    if (!why.empty()) {
        RemovePrivateFolder(staging);
        if (!aside.empty()) platform::RemoveWorkFolderIfEmpty(aside, {kMovedInRecord});
        Report(failed + kCrLf + why);
        return PackOutcome::Failed;
    }
    platform::RemoveWorkFolderIfEmpty(staging);

    // Committed: from here on a cut leaves the new files, and the old ones are only removed.
    std::string done = DoneFolderOf(aside);
    if (!MoveFile(aside.substr(0, aside.size() - 1), done.substr(0, done.size() - 1)).empty()) done = aside;
    RemoveOldFiles(done, old, dir, *progress, total);
    ShowMessage(unpacked, kAppTitle);
    return PackOutcome::Done;
}
