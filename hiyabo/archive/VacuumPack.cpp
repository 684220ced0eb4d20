// PackOyatu and UnpackOyatu: vacuum packs through the LHA capsule, never losing a snack on the way.
#include "VacuumPack.h"

#include <fcntl.h>
#include <linux/fs.h>  // the folder flags
#include <stdio.h>     // renameat2
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ArchiveCommon.h"
#include "PrivateFolder.h"
#include "UnLhaCapsule.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/LongWork.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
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

// One file of the folder as it was when the operation looked (links followed): which file it was, its size,
// and when its bytes and its entry last changed, so that a file rewritten in place is told from it.
struct FolderFile {
    std::string name;
    std::uintmax_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// True while the file at the name is still the one looked at, unchanged.
bool Unchanged(const FolderFile& f, const struct stat& now) {
    return now.st_dev == f.device && now.st_ino == f.inode && static_cast<std::uintmax_t>(now.st_size) == f.size &&
           SameTime(now.st_mtim, f.modified) && SameTime(now.st_ctim, f.changed);
}

// The regular files (links followed) of a folder, without its subfolders; `keep` chooses by name.
std::vector<FolderFile> FilesOf(const std::string& dir, const std::function<bool(const std::string&)>& keep) {
    std::vector<FolderFile> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        struct stat st {};
        if (!keep(name) || ::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({name, static_cast<std::uintmax_t>(st.st_size), st.st_dev, st.st_ino, st.st_mtim, st.st_ctim});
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

// A snack's name, "*.pac" (letter case ignored, as the library does).
bool IsSnackName(const std::string& name) { return EndsWith(FoldAscii(name), ".pac"); }

// The names the "a" command takes for "*.pac *.osd".
bool IsPackedName(const std::string& name) { return IsSnackName(name) || IsStoredDateName(name); }

// Syncs one file's bytes, or a folder's entries (what was renamed into it); "" or the system's reason
// (the caller names the user's file).
std::string SyncPath(const std::string& p) {
    int fd = ::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::SystemReasonText(errno);
    bool ok = ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    return ok ? "" : platform::SystemReasonText(saved);
}

// Writes out everything pending on the file system that holds `folder` (new files and renames alike):
// one call for a whole folder of extracted files instead of a sync per file. "" or the system's reason.
std::string SyncFileSystemOf(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return platform::SystemReasonText(errno);
    bool ok = ::syncfs(fd) == 0;
    int saved = errno;
    ::close(fd);
    return ok ? "" : platform::SystemReasonText(saved);
}

// While it lives, what is written on the file system of `folder` is put on disk every few milliseconds
// from a thread of its own, beside the extraction that writes it: the one sync after the extraction then
// waits only for the files of its last moments, not for them all.
class EarlyWriteOut {
public:
    explicit EarlyWriteOut(const std::string& folder) : folder_(folder) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the sync after the extraction writes everything, as without it.
        }
    }
    ~EarlyWriteOut() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    EarlyWriteOut(const EarlyWriteOut&) = delete;
    EarlyWriteOut& operator=(const EarlyWriteOut&) = delete;

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, kPeriod, [this] { return stop_; })) {
            lock.unlock();
            SyncFileSystemOf(folder_);  // a failure is met again, and reported, by the sync after the extraction
            lock.lock();
        }
    }

    static constexpr std::chrono::milliseconds kPeriod{15};
    std::string folder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// "" for "", else the user's `path` with the system's reason.
std::string Naming(const std::string& path, const std::string& reason) {
    return reason.empty() ? "" : path + ": " + reason;
}

// Renames `from` to `to`; "" or the system's reason (the caller names the user's file).
std::string MoveFile(const std::string& from, const std::string& to) {
    if (Fault("rename", from)) return platform::SystemReasonText(EACCES);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? platform::SystemReasonText(ec.value()) : "";
}

// Renames `from` to `to` where nothing lies under that name yet, never over an entry that came meanwhile.
std::string MoveToFreeName(const std::string& from, const std::string& to) {
    if (Fault("rename", from)) return platform::SystemReasonText(EACCES);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return "";
    if (errno != EINVAL && errno != ENOSYS) return platform::SystemReasonText(errno);
    // A file system without that rename: look first.
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0) return platform::SystemReasonText(EEXIST);
    return MoveFile(from, to);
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

// How many deletions pass between two steps of the progress window once the work is committed.
constexpr int kDeletionsPerStep = 200;

// Runs `work` on a worker thread, as the library's calls block, and steps `progress` with the members the
// library has done until the work returns (with kCheckingProgressText once the library has done them all),
// and once more with `total` after it; true when the user pressed Cancel meanwhile (the library was then
// told to stop at its next member). The work touches no window and no dialog.
bool RunBesideProgress(Progress& progress, ArchiverProgress& counter, int total, const std::function<void()>& work) {
    const bool cancelled = RunLibraryBesideWindows(counter, [&] {
        const int count = counter.done;
        return progress.Step(count, count >= total ? kCheckingProgressText : "");
    }, work);
    // The work is done but not yet committed: the last moment a Cancel still leaves everything as it was.
    return !progress.Step(total, kCheckingProgressText) || cancelled;
}

// What the user is told of a command that stopped at its Cancel before anything changed.
std::string CancelledUntouched(const std::string& placeName, bool ofShelf) {
    return CancelledHeadline(ofShelf) + kCrLf + placeName + "のおやつはそのまま残っています。";
}

// True for PostPet's snack folder, which nothing of ours changes while PostPet runs.
bool IsShelf(const std::string& dir) {
    return GetShortPath(dir) == GetShortPath(WithSeparator(AppSettings.PostPetOyatuDir));
}

// Writes the pack into `newPack` and checks it: every file listed with its size, and the CRC test.
// Messages name the pack by its final name `pack`.
std::string WriteCheckedPack(void* window, const std::string& newPack, const std::string& pack,
                             const std::string& dir, const std::vector<FolderFile>& files) {
    const std::string output = LhaAdd(window, "", newPack, "*.pac *.osd", dir);
    std::error_code ec;
    if (!fs::is_regular_file(newPack, ec)) return "パックファイルが書かれませんでした" + OutputExcerpt(output);
    if (std::string why = VerifyPack(window, newPack, files); !why.empty()) return why;
    return Naming(pack, SyncPath(newPack));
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
    const bool ofShelf = IsShelf(dir);
    std::unique_ptr<Progress> progress = BeginOyatuProgress(kPackProgressText, total, ofShelf);
    ArchiverProgress counter;
    std::string why;
    // Until the checked pack is renamed in, a Cancel throws it away and the folder is as it was.
    bool cancelled = !progress->Step(0);
    if (!cancelled)
        cancelled = RunBesideProgress(*progress, counter, total, [&] { why = WriteCheckedPack(window, newPack, pack, dir, files); });
    if (!cancelled && why.empty()) why = Naming(pack, MoveFile(newPack, pack));
    if (!cancelled && why.empty()) {
        ShowFinishing(*progress, total);
        // The pack's bytes were synced before the rename; the folder's sync waits for the disk beside the window.
        RunBesideWindows([&] { progress->Turn(); return true; },
                         [&] { why = Naming(GetDirectory(pack), SyncPath(GetDirectory(pack))); });
    }
    RemovePrivateFolder(staging);
    if (cancelled) {
        progress->Close();
        ShowMessage(CancelledUntouched(placeName, ofShelf), kAppTitle, MsgIcon::Information);
        return PackOutcome::Cancelled;
    }
    if (!why.empty()) {
        progress->Close();
        Report(failed + kCrLf + why);
        return PackOutcome::Failed;
    }

    // Exactly the packed files go, each only while it still is the very file the pack holds, unchanged since
    // it was looked at (PostPet rewrites a snack's header in place, at the same size); snacks before their
    // stored-date files, so that a snack a cut leaves in the folder keeps its day, and a snack that stays
    // keeps its stored-date file.
    std::vector<std::string> kept, rewritten, keptForPostPet;
    std::set<std::string> staying;  // the stored-date files of the snacks that stay
    int deleted = 0;
    struct stat packed {};
    const bool packSeen = ::stat(pack.c_str(), &packed) == 0;
    for (const FolderFile& f : SnacksFirst(files)) {
        if (++deleted % kDeletionsPerStep == 0) progress->Step(total, kFinishingProgressText);
        const std::string path = dir + f.name;
        // PostPet started after the pack was made: nothing more leaves its folder.
        if (ofShelf && PostPetRunning) {
            keptForPostPet.push_back(f.name);
            continue;
        }
        struct stat now {};  // one look (links followed) serves every test
        const bool seen = ::stat(path.c_str(), &now) == 0;
        if (seen && packSeen && now.st_dev == packed.st_dev && now.st_ino == packed.st_ino)
            continue;  // a pack named like a snack replaced it
        if (IsStoredDateName(f.name) && staying.count(FoldAscii(f.name)) != 0) continue;
        bool deletedNow = false;
        if (!seen || !S_ISREG(now.st_mode))
            kept.push_back(f.name);
        else if (!Unchanged(f, now))
            rewritten.push_back(f.name);
        else if (!DeleteFile(path).empty())
            kept.push_back(f.name);
        else
            deletedNow = true;
        if (!deletedNow && IsSnackName(f.name)) staying.insert(FoldAscii(GetFileName(StoredDatePath(path))));
    }
    progress->Close();
    if (!keptForPostPet.empty())
        ShowMessage("ポストペットが起動したため、次のファイルはパックに入りましたが、" + placeName + "から削除せずに残しました" +
                        JoinLines(keptForPostPet),
                    kAppTitle, MsgIcon::Information);
    if (!rewritten.empty())
        Report("次のファイルはパックに入れた後で書き換えられたため、" + placeName + "に残しました" + JoinLines(rewritten));
    if (!kept.empty())
        Report("次のファイルはパックに入りましたが、" + placeName + "から削除できませんでした" + JoinLines(kept));
    ShowMessage(placeName + "の中のおやつは、" + kCrLf + pack + kCrLf + "にパックされました", kAppTitle);
    return PackOutcome::Done;
}

namespace {

// Moves the first `count` files of `names` back from `to` to `from`, each as far as it goes (what stays
// in an aside folder, the start-up recovery puts back).
void MoveBack(const std::string& from, const std::string& to, const std::vector<FolderFile>& names, std::size_t count) {
    for (std::size_t j = count; j-- > 0;) MoveFile(to + names[j].name, from + names[j].name);
}

// Moves every file named in `names` from one folder to another, each only to a name still free; on a
// failure moves the moved ones back. The message names the file as it lies in the user's folder `shown`.
std::string MoveAll(const std::string& from, const std::string& to, const std::vector<FolderFile>& names,
                    const std::string& shown) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string why = MoveToFreeName(from + names[i].name, to + names[i].name);
        if (why.empty()) continue;
        MoveBack(from, to, names, i);
        return "「" + names[i].name + "」を置き換えられません" + kCrLf + shown + names[i].name + ": " + why;
    }
    return "";
}

// A folder as an unpack sees it: the old files it replaces (a room's snacks and stored-date files, the
// shelf's snacks, whatever non-folder entry bears such a name), and the names of every entry that stays:
// other files, links, dotfiles, subfolders, and the chosen pack under whatever name it lies there.
struct FolderSurvey {
    std::vector<FolderFile> old;
    std::set<std::string> staying;
    std::set<std::string> pack;  // the names that are the chosen pack (device and inode, links followed)
    bool complete = true;        // false when the folder could not be read to its end
};

FolderSurvey Survey(const std::string& dir, bool shelf, const struct stat* pack) {
    FolderSurvey survey;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == platform::kWorkFolderMarker) continue;  // our work folder's own mark
        struct stat entry {}, target {};
        if (::lstat(it->path().c_str(), &entry) != 0) continue;  // gone meanwhile
        // Only a link needs a second look for what it names.
        const bool isPack = pack != nullptr &&
                            (S_ISLNK(entry.st_mode) ? ::stat(it->path().c_str(), &target) == 0 : (target = entry, true)) &&
                            target.st_dev == pack->st_dev && target.st_ino == pack->st_ino;
        if (isPack) survey.pack.insert(name);
        if (!isPack && !S_ISDIR(entry.st_mode) && (shelf ? IsSnackName(name) : IsPackedName(name)))
            survey.old.push_back({name});
        else
            survey.staying.insert(name);
    }
    survey.complete = !ec;
    return survey;
}

// The first member of the pack whose name an entry that stays already takes; "" when none.
std::string TakenName(const PackListing& listing, const FolderSurvey& survey) {
    for (const auto& [name, size] : listing.sizes)
        if (survey.staying.count(name) != 0) return name;
    return "";
}

// The listed members that are not in `folder` as listed (missing, or of another size).
std::vector<std::string> MissingFrom(const std::string& folder, const PackListing& listing) {
    std::vector<std::string> missing;
    for (const auto& [name, size] : listing.sizes) {
        struct stat staged {};
        if (::stat((folder + name).c_str(), &staged) != 0 || !S_ISREG(staged.st_mode) || size < 0 ||
            staged.st_size != static_cast<off_t>(size))
            missing.push_back(name);
    }
    return missing;
}

// The members of the pack as the files to move in.
std::vector<FolderFile> MembersOf(const PackListing& listing) {
    std::vector<FolderFile> members;
    for (const auto& [name, size] : listing.sizes) members.push_back({name, static_cast<std::uintmax_t>(size)});
    return members;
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

// The mount `path` lies on (a folder bind-mounted elsewhere is a mount of its own, on the same device);
// false when the system cannot tell.
bool MountOf(const std::string& path, std::uint64_t& mount) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &st) != 0 || (st.stx_mask & STATX_MNT_ID) == 0) return false;
    mount = st.stx_mnt_id;
    return true;
}

// The folder flags a user sets (chattr): a folder that has one is not swapped, as the swap would drop it.
constexpr int kUserFolderFlags = FS_FL_USER_MODIFIABLE | FS_JOURNAL_DATA_FL | FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_CASEFOLD_FL;

bool Unsupported(int error) { return error == ENOTTY || error == ENOTSUP || error == ENOSYS || error == EINVAL; }

// True when a folder carries nothing of its own that a swap would lose: no extended attribute (ACLs,
// the default ACL its new files take, user attributes) and no folder flag; its project goes to `project`.
bool PlainFolder(const std::string& folder, unsigned& project) {
    const ssize_t attributes = ::listxattr(folder.c_str(), nullptr, 0);
    if (attributes > 0 || (attributes < 0 && errno != ENOTSUP)) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    fsxattr extra {};
    bool known = true;  // a file system without flags or projects has none
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        known = Unsupported(errno);
        flags = 0;
    }
    if (known && ::ioctl(fd, FS_IOC_FSGETXATTR, &extra) != 0) {
        known = Unsupported(errno);
        extra = {};
    }
    ::close(fd);
    project = extra.fsx_projid;
    return known && (flags & kUserFolderFlags) == 0;
}

// Stages beside `dir` when its folder can be swapped whole: the program is not working in it, it is no
// mount point (a bind mount cannot be renamed, nor can files be renamed across it), it carries nothing
// a swap would lose, and the staging folder made beside it lies on its mount. The caller has seen that
// the folder holds old files only; elsewhere the files are staged inside the folder, on its mount.
FolderSwap PlanSwap(const std::string& dir) {
    FolderSwap swap;
    std::error_code ec;
    const fs::path real = fs::canonical(dir, ec);
    if (ec || real == real.root_path() || platform::SameFile(".", real.string())) return swap;
    std::uint64_t room = 0, parent = 0, made = 0;
    unsigned roomProject = 0, stagedProject = 0;
    if (!MountOf(real.string(), room) || !MountOf(real.parent_path().string(), parent) || room != parent ||
        !PlainFolder(real.string(), roomProject))
        return swap;
    const std::string staging = MakePrivateFolder(real.parent_path().string(), kUnpackStagingPrefix);
    if (staging.empty()) return swap;
    // The new files take what the staging folder gives them (a default ACL of the parent, its project):
    // it must give them what the room would.
    if (!MountOf(staging, made) || made != room || !PlainFolder(staging, stagedProject) || stagedProject != roomProject) {
        RemovePrivateFolder(staging);
        return swap;
    }
    swap.folder = real.string();
    swap.staging = staging;
    return swap;
}

// Gives the staged folder the room folder's owner and exact mode, and checks that the two are then alike
// in all a folder carries: nothing else of its own on either side, the same project.
bool MadeTwin(const std::string& room, const std::string& staged) {
    struct stat was {}, made {};
    if (::stat(room.c_str(), &was) != 0 || ::stat(staged.c_str(), &made) != 0) return false;
    if ((made.st_uid != was.st_uid || made.st_gid != was.st_gid) && ::chown(staged.c_str(), was.st_uid, was.st_gid) != 0)
        return false;
    if (::chmod(staged.c_str(), was.st_mode & 07777) != 0 || ::stat(staged.c_str(), &made) != 0) return false;
    unsigned roomProject = 0, stagedProject = 0;
    return made.st_mode == was.st_mode && made.st_uid == was.st_uid && made.st_gid == was.st_gid &&
           PlainFolder(room, roomProject) && PlainFolder(staged, stagedProject) && roomProject == stagedProject;
}

enum class SwapResult {
    Swapped,     // the room holds the new files, durably; the old ones lie under the staging name
    NotSwapped,  // nothing changed: the caller moves the files one by one
    Incomplete,  // nothing changed, and a member is missing (named)
    Stuck,       // swapped, found wanting and not swapped back: the old files lie under the staging name
};

// Swaps the staged folder for the room's folder in one step and makes the swap durable: whatever the cut,
// the room holds all the old files or all the new ones. Not swapped when the staged folder cannot be made
// the room folder's twin, the room now holds anything but old files, or the system cannot swap (a file
// system without the exchange) or make the swap durable. A member missing from the staged folder just
// before the swap, or from the room just after it, stops it (the swap undone); so does an entry that came
// into the room just before the swap (the swap undone, then file by file).
SwapResult SwapFolders(const FolderSwap& swap, const PackListing& listing, const struct stat* pack,
                       std::vector<std::string>& missing, std::vector<FolderFile>& oldFiles) {
    const std::string staged = swap.staging.substr(0, swap.staging.size() - 1);
    if (!MadeTwin(swap.folder, staged)) return SwapResult::NotSwapped;
    const FolderSurvey room = Survey(swap.folder, false, pack);
    if (!room.complete || !room.staying.empty() || Fault("exchange", swap.folder)) return SwapResult::NotSwapped;
    missing = MissingFrom(swap.staging, listing);
    if (!missing.empty()) return SwapResult::Incomplete;
    if (!platform::ExchangeWithWorkFolder(staged, swap.folder)) return SwapResult::NotSwapped;
    Fault("swapped", swap.folder);
    missing = MissingFrom(swap.folder + "/", listing);
    const FolderSurvey old = Survey(swap.staging, false, pack);
    // The old files may go only once the swap is on disk.
    if (missing.empty() && old.complete && old.staying.empty() && SyncPath(GetDirectory(swap.folder)).empty()) {
        oldFiles = SnacksFirst(old.old);
        return SwapResult::Swapped;
    }
    if (!platform::ExchangeWithWorkFolder(staged, swap.folder)) return SwapResult::Stuck;
    return missing.empty() ? SwapResult::NotSwapped : SwapResult::Incomplete;
}

// A committed unpack's old files, which only wait in one of our work folders to be removed: the folder,
// their names (snacks before their stored-date files), and how the user knew them.
struct OldFiles {
    std::string folder;  // ending with "/"
    std::vector<std::string> names;
    std::string dir;        // the user's folder they were in, ending with "/"
    std::string placeName;  // 冷蔵庫 or 戸棚
    // The names whose removal a test fails: its hook is asked on the window's thread, at the commit.
    std::set<std::string> refused;
};

// Removes the old files and then their work folder; what stays is said by the returned message ("" for
// none), which names the files as they lay in the user's folder. Plain unlink: SafeFile's hook belongs
// to the window's thread. A file already gone (the uninstall, say, removed the whole fridge) is gone.
std::string RemoveOldFiles(const OldFiles& old) {
    std::vector<std::string> left;
    for (const std::string& name : old.names) {
        const std::string path = old.folder + name;
        if (old.refused.count(name) != 0 || (::unlink(path.c_str()) != 0 && errno != ENOENT))
            left.push_back(old.dir + name);
    }
    if (!left.empty())
        return "真空パックを" + old.placeName + "に解凍しましたが、次の古いファイルを削除できませんでした" + JoinLines(left);
    platform::RemoveWorkFolderIfEmpty(old.folder, {kMovedInRecord});
    return "";
}

// Removes committed unpacks' old files one after the other on a thread of its own, so that the user
// goes on meanwhile, and keeps what could not be removed until the window's thread asks.
class OldFileRemover {
public:
    ~OldFileRemover() { Finish(); }

    void Add(OldFiles old) {
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.push_back(std::move(old));
        if (running_) return;
        // The last worker has left its loop (and takes the lock no more): it only has to be joined.
        if (worker_.joinable()) worker_.join();
        running_ = true;
        try {
            worker_ = std::thread(&OldFileRemover::Work, this);
        } catch (const std::system_error&) {
            // No thread to be had: the removal runs here.
            lock.unlock();
            Work();
        }
    }

    void Finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return !running_; });
        if (worker_.joinable()) worker_.join();
    }

    std::vector<std::string> TakeReports() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(reports_, {});
    }

    bool ReportsWaiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !reports_.empty();
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!queue_.empty()) {
            const OldFiles old = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            const std::string report = RemoveOldFiles(old);
            lock.lock();
            if (!report.empty()) reports_.push_back(report);
        }
        running_ = false;
        idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<OldFiles> queue_;
    std::vector<std::string> reports_;
    bool running_ = false;
    std::thread worker_;
};

// Made at the first commit, so that it ends (waiting for its removals) before the work folders' own
// records, which live from the program's start.
OldFileRemover& Remover() {
    static OldFileRemover remover;
    return remover;
}

// Hands a committed unpack's old files to the remover.
void RemoveOldFilesLater(const std::string& folder, const std::vector<FolderFile>& old, const std::string& dir,
                         const std::string& placeName) {
    OldFiles files{folder, {}, dir, placeName, {}};
    files.names.reserve(old.size());
    for (const FolderFile& f : old) {
        files.names.push_back(f.name);
        if (Fault("remove", folder + f.name)) files.refused.insert(f.name);
    }
    Remover().Add(std::move(files));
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
    // A big pack takes a while to check and to list, before the progress window: the windows keep turning.
    int headersRead = 0;
    RunLibraryBeforeWindows(
        [&] { headersRead = CallArchiverCheckArchive(ArchiverLibrary::Lha, GetShortPath(pack), kHeaderCheck); });
    if (headersRead == 0) {
        Report(notUnpacked + "はLHAの書庫として読めないため、解凍しませんでした。" + untouched);
        return PackOutcome::Failed;
    }
    if (std::string why = platform::CreateDirectoryLevel(dir.substr(0, dir.size() - 1)); !why.empty()) {
        Report("真空パックを解凍できませんでした。" + kCrLf + why);
        return PackOutcome::Failed;
    }
    const bool toShelf = IsShelf(dir);
    const std::string pattern = toShelf ? "*.pac" : "*.*";
    const std::string failed = "真空パックを解凍できませんでした。" + untouched;

    // Every member the pack holds must come out; one the library skips stops the unpack before anything moves.
    PackListing listing;
    // A pack of snacks lists in fewer bytes than it holds.
    std::error_code sizeError;
    const std::uintmax_t packSize = fs::file_size(pack, sizeError);
    std::string unlisted;
    RunLibraryBeforeWindows([&] { unlisted = ListPack(window, pack, pattern, sizeError ? 0 : packSize, listing); });
    if (const std::string& why = unlisted; !why.empty()) {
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
    // Only the old snacks (and a room's stored-date files) are replaced; every other entry stays, the chosen
    // pack too, which may lie in the folder under any name (known by its device and inode). A member whose
    // name such an entry takes stops the unpack before anything moves.
    struct stat packStat {};
    const struct stat* packId = ::stat(pack.c_str(), &packStat) == 0 ? &packStat : nullptr;
    auto takenName = [&](const FolderSurvey& survey) {
        const std::string name = TakenName(listing, survey);
        if (name.empty()) return false;
        Report(notUnpacked + (survey.pack.count(name) != 0
                                  ? "には同じ名前のファイル「" + name + "」が入っているため、解凍しませんでした。"
                                  : "には" + placeName + "にある「" + name + "」と同じ名前のファイルが入っているため、解凍しませんでした。") +
               untouched);
        return true;
    };
    auto notDelivered = [&](const std::vector<std::string>& names, const std::string& libraryOutput) {
        Report(notUnpacked + "の次のファイルを取り出せないため、解凍しませんでした。" + untouched + JoinLines(names) +
               OutputExcerpt(libraryOutput));
        return PackOutcome::Failed;
    };
    const FolderSurvey survey = Survey(dir, toShelf, packId);
    if (takenName(survey)) return PackOutcome::Failed;

    // A room that holds old files only is staged beside and swapped in whole. The shelf (PostPet's folder)
    // and a room with anything else (which stays where it is) get the new files one by one from a staging
    // folder inside.
    const FolderSwap swap = toShelf || !survey.complete || !survey.staying.empty() ? FolderSwap{} : PlanSwap(dir);
    const std::string staging = swap.staging.empty() ? MakePrivateFolder(dir, kUnpackStagingPrefix) : swap.staging;
    if (staging.empty()) {
        const int error = errno;
        Report(failed + kCrLf + dir + ": " + platform::SystemReasonText(error));
        return PackOutcome::Failed;
    }
    const int total = static_cast<int>(listing.sizes.size());
    std::unique_ptr<Progress> progress = BeginOyatuProgress(kUnpackProgressText, total, toShelf);
    ArchiverProgress counter;
    std::string output, why;
    std::vector<std::string> missing;
    // Until the new files replace the old ones, a Cancel throws them away and the folder is as it was.
    bool cancelled = !progress->Step(0);
    if (!cancelled)
        cancelled = RunBesideProgress(*progress, counter, total, [&] {
            {
                EarlyWriteOut writeOut(staging);
                output = LhaExtract(window, pack, pattern, staging);
            }
            missing = MissingFrom(staging, listing);
            if (missing.empty()) why = Naming(dir, SyncFileSystemOf(staging));
        });
    if (cancelled) {
        RemovePrivateFolder(staging);
        progress->Close();
        ShowMessage(CancelledUntouched(placeName, toShelf), kAppTitle, MsgIcon::Information);
        return PackOutcome::Cancelled;
    }
    if (!missing.empty()) {
        RemovePrivateFolder(staging);
        return notDelivered(missing, output);
    }
    ShowFinishing(*progress, total);
    const std::string unpacked =
        std::string(kPackFileDescription) + kCrLf + pack + kCrLf + "から" + placeName + "におやつを解凍しました";

    if (why.empty() && !swap.staging.empty()) {
        std::vector<FolderFile> oldFiles;
        switch (SwapFolders(swap, listing, packId, missing, oldFiles)) {
        case SwapResult::Swapped:
            // Committed: the old files, now under the staging name, are only removed, beside what the user does next.
            RemoveOldFilesLater(staging, oldFiles, dir, placeName);
            progress->Close();
            ShowMessage(unpacked, kAppTitle);
            return PackOutcome::Done;
        case SwapResult::Incomplete:
            RemovePrivateFolder(staging);
            return notDelivered(missing, "");
        case SwapResult::Stuck:
            Report("真空パックを解凍できませんでした。" + kCrLf + dir);
            return PackOutcome::Failed;
        case SwapResult::NotSwapped:
            break;
        }
    }

    // File by file. Every member must still be staged, and no entry that stays may have taken a member's
    // name meanwhile, before any old file moves.
    if (why.empty()) missing = MissingFrom(staging, listing);
    if (!missing.empty()) {
        RemovePrivateFolder(staging);
        return notDelivered(missing, "");
    }
    const FolderSurvey now = Survey(dir, toShelf, packId);
    if (why.empty() && takenName(now)) {
        RemovePrivateFolder(staging);
        return PackOutcome::Failed;
    }
    // PostPet may have started in the last steps: its folder is then left as it is.
    if (toShelf && PostPetRunning) {
        RemovePrivateFolder(staging);
        progress->Close();
        ShowMessage(CancelledUntouched(placeName, toShelf), kAppTitle, MsgIcon::Information);
        return PackOutcome::Cancelled;
    }
    // The old files wait in a folder the start-up recovery puts back until the new ones are in and on disk.
    std::string aside;
    if (why.empty()) {
        aside = MakePrivateFolder(dir, kUnpackAsidePrefix);
        if (aside.empty()) why = Naming(dir, platform::SystemReasonText(errno));
    }
    if (why.empty()) why = RecordMovedIn(staging, aside);
    if (why.empty()) why = Naming(dir, SyncPath(dir));  // the aside folder's own entry
    // Old snacks leave before their stored-date files, new ones arrive after theirs: a snack never stands
    // in the folder without its day.
    const std::vector<FolderFile> old = SnacksFirst(now.old);
    if (why.empty()) why = MoveAll(dir, aside, old, dir);
    if (why.empty()) {
        why = MoveAll(staging, dir, DatesFirst(MembersOf(listing)), dir);
        if (!why.empty()) MoveBack(dir, aside, old, old.size());
    }
    if (why.empty()) why = Naming(dir, SyncFileSystemOf(dir));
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
    RemoveOldFilesLater(done, old, dir, placeName);
    progress->Close();
    ShowMessage(unpacked, kAppTitle);
    return PackOutcome::Done;
}

void FinishOldFileRemovals() { Remover().Finish(); }

bool OldFileRemovalReportsWaiting() { return Remover().ReportsWaiting(); }

bool ReportOldFileRemovals() {
    const std::vector<std::string> reports = Remover().TakeReports();
    for (const std::string& text : reports) Report(text);
    return !reports.empty();
}
