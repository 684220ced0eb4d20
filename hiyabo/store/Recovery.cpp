// RecoverWorkFiles: puts back an unpack's old files and clears our work files, at the next start.
#include "Recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "Oyatuload.h"
#include "Rooms.h"
#include "Startup.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "platform/KeyStore.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"
#include "platform/WorkFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPrivateFolderEnding = 6;  // mkdtemp's "XXXXXX"

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool AllOf(const std::string& text, std::size_t from, std::size_t to, int (*test)(int)) {
    if (from >= to || to > text.size()) return false;
    for (std::size_t i = from; i < to; ++i)
        if (!test(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// ".<name>.<digits>.part": SafeFile's copy beside its target.
bool IsPartFile(const std::string& name) {
    if (name.size() < 8 || name[0] != '.' || !EndsWith(name, ".part")) return false;
    const std::size_t end = name.size() - 5;
    const std::size_t dot = name.rfind('.', end - 1);
    return dot != std::string::npos && dot > 1 && end - dot - 1 <= 6 && AllOf(name, dot + 1, end, ::isdigit);
}

// ".hiyabo-<pid>-<n>.tmp": the archiver libraries' file beside what they write.
bool IsLibraryTempFile(const std::string& name) {
    const std::string start = ".hiyabo-";
    if (!StartsWith(name, start) || !EndsWith(name, ".tmp")) return false;
    const std::size_t dash = name.find('-', start.size());
    return dash != std::string::npos && AllOf(name, start.size(), dash, ::isdigit) &&
           AllOf(name, dash + 1, name.size() - 4, ::isdigit);
}

bool IsPrivateFolder(const std::string& name, const char* prefix) {
    const std::string p = prefix;
    return StartsWith(name, p) && name.size() == p.size() + kPrivateFolderEnding &&
           AllOf(name, p.size(), name.size(), ::isalnum);
}

bool IsWorkFolderName(const std::string& name) {
    for (const char* prefix : {kUnpackStagingPrefix, kUnpackAsidePrefix, kUnpackDonePrefix, kPackStagingPrefix,
                               kIntakeStagingPrefix})
        if (IsPrivateFolder(name, prefix)) return true;
    return false;
}

bool IsRealFolder(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_directory(ec) && !e.is_symlink(ec);
}

bool IsRealFile(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_regular_file(ec) && !e.is_symlink(ec);
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A file as the unpack moved it in: a rename keeps all of this, a change or a replacement does not.
struct FileIdentity {
    std::uintmax_t device = 0, inode = 0, size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) {
    return {static_cast<std::uintmax_t>(st.st_dev), static_cast<std::uintmax_t>(st.st_ino),
            static_cast<std::uintmax_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// The record's text: per file "<device> <inode> <size> <seconds> <nanoseconds> <name>" and a NUL, which
// no name holds.
std::map<std::string, FileIdentity> ReadMovedIn(const fs::path& aside) {
    std::map<std::string, FileIdentity> moved;
    const std::optional<std::string> text =
        platform::ReadRegularFile((aside / kMovedInRecord).string(), platform::kAnyFileSize);
    if (!text) return moved;
    std::size_t start = 0;
    for (std::size_t end; (end = text->find('\0', start)) != std::string::npos; start = end + 1) {
        std::istringstream line(text->substr(start, end - start));
        FileIdentity id;
        if (!(line >> id.device >> id.inode >> id.size >> id.seconds >> id.nanoseconds) || line.get() != ' ') break;
        std::string name;
        std::getline(line, name, '\0');
        moved[name] = id;
    }
    return moved;
}

// Our own files in an aside folder, which are not the user's: the marker, the record and its copy.
bool IsAsideOwnFile(const std::string& name) {
    return name == platform::kWorkFolderMarker || name == kMovedInRecord ||
           (IsPartFile(name) && StartsWith(name, "." + std::string(kMovedInRecord) + "."));
}

// The files that go back together: a snack and its stored-date file share the name before the extension.
std::string GroupOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    std::string extension = name.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".pac" || extension == ".osd" ? name.substr(0, dot) + '/' : name;
}

// "<name> (<n>)<extension>".
std::string NumberedName(const std::string& name, int n) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) dot = name.size();
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

bool Exists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

// Renames without replacing anything; false when the name is taken.
bool MoveToFreeName(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: the name was looked at just before.
    std::error_code ec;
    if (Exists(to)) return false;
    fs::rename(from, to, ec);
    return !ec;
}

// Whether an old file may replace what now stands under its name: nothing, or the very file the unpack
// moved in.
bool MayReplace(const fs::path& target, const std::string& name, const std::map<std::string, FileIdentity>& moved) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    const auto found = moved.find(name);
    return found != moved.end() && found->second == IdentityOf(st);
}

// Moves the entries of an unpack's aside folder back into `folder`; true when it holds none afterwards.
bool PutBack(const fs::path& aside, const fs::path& folder, RecoveryReport& report) {
    const std::map<std::string, FileIdentity> moved = ReadMovedIn(aside);
    std::map<std::string, std::vector<std::string>> groups;
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(aside, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsAsideOwnFile(name)) continue;
        groups[GroupOf(name)].push_back(name);
        names.insert(name);
    }
    bool all = !ec;
    for (auto& [group, members] : groups) {
        std::sort(members.begin(), members.end());
        const bool replace = std::all_of(members.begin(), members.end(), [&](const std::string& name) {
            return MayReplace(folder / name, name, moved);
        });
        // A namesake changed after the cut stays under its name; the old files go back under the first
        // numbered names free for the whole group, so that a snack keeps its stored date.
        int number = 0;
        for (int n = 2; !replace && number == 0 && n < 1000; ++n) {
            const bool free = std::none_of(members.begin(), members.end(), [&](const std::string& name) {
                const std::string numbered = NumberedName(name, n);
                return names.count(numbered) != 0 || Exists(folder / numbered);
            });
            if (free) number = n;
        }
        for (const std::string& name : members) {
            const fs::path from = aside / name;
            const fs::path to = folder / (replace ? name : NumberedName(name, number));
            bool done = false;
            if (replace && Exists(to)) {
                std::error_code moveError;
                fs::rename(from, to, moveError);
                done = !moveError;
            } else if (replace || number != 0) {
                done = MoveToFreeName(from, to);
            }
            if (!done) {
                all = false;
                report.notPutBack.push_back(from.string());
            } else if (replace) {
                report.putBack.push_back(to.string());
            } else {
                report.keptBoth.push_back({(folder / name).string(), to.string()});
            }
        }
    }
    return all;
}

// What became of a work folder.
enum class Outcome { Cleared, Stays, NotOurs };

// Recovers one of our work folders: an aside folder's files go back, then it is removed. A
// folder that is not ours, or that a running program holds, is left alone.
Outcome RecoverWorkFolder(const fs::path& folder, RecoveryReport& report) {
    const platform::WorkFolderHold hold(folder.string());
    if (hold.state() == platform::WorkFolderHold::State::NotOurs) return Outcome::NotOurs;
    if (hold.state() == platform::WorkFolderHold::State::InUse) return Outcome::Stays;
    if (StartsWith(folder.filename().string(), kUnpackAsidePrefix)) {
        const bool all = PutBack(folder, folder.parent_path(), report);
        // What was put back must be on disk before the work folders, with the new copies, go.
        SyncFolder(folder.parent_path().string());
        if (!all) return Outcome::Stays;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return Outcome::Cleared;
}

// ".<name>.<digits>.part" for the file `file` only.
bool IsPartFileOf(const std::string& name, const std::string& file) {
    const std::string start = "." + file + ".";
    return IsPartFile(name) && StartsWith(name, start) && AllOf(name, start.size(), name.size() - 5, ::isdigit);
}

bool IsOurCopy(const std::string& name, FolderUse use, const std::string& settingsFile) {
    switch (use) {
        case FolderUse::Ours:
            return IsPartFile(name) || IsLibraryTempFile(name);
        case FolderUse::Settings:
            return IsPartFileOf(name, settingsFile);
        case FolderUse::Shared:
            break;
    }
    return false;
}

void RecoverFolder(const RecoveryFolder& place, RecoveryReport& report) {
    const fs::path folder = place.path;
    const std::string settingsFile = GetFileName(SettingsFilePath());
    // Every work file's name starts with a dot: only those are looked at, so that a room of thousands of
    // snacks costs one pass over its names at start-up.
    std::vector<fs::directory_entry> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            const std::string_view name = item->d_name;
            if (name.starts_with('.') && name != "." && name != "..") {
                std::error_code ec;
                entries.emplace_back(folder / name, ec);
            }
        }
        ::closedir(dir);
    }
    std::sort(entries.begin(), entries.end());
    // The only copies first: a cut unpack's old files go back before any copy is removed.
    std::vector<fs::path> copies;
    for (const fs::directory_entry& e : entries) {
        const std::string name = e.path().filename().string();
        if (IsRealFolder(e) && IsWorkFolderName(name)) {
            // In our own folders also one a cut left empty: while it was made, or as its marker went last.
            if (RecoverWorkFolder(e.path(), report) == Outcome::NotOurs && place.use == FolderUse::Ours)
                platform::RemoveUnfinishedWorkFolder(e.path().string());
        } else if (IsRealFile(e) && IsOurCopy(name, place.use, settingsFile)) {
            copies.push_back(e.path());
        } else if (place.use == FolderUse::Ours && name == platform::kWorkFolderMarker &&
                   platform::IsSpareMarker(e.path().string())) {
            copies.push_back(e.path());  // left by a cut swap of a room's folder
        }
    }
    for (const fs::path& p : copies) {
        std::error_code ignored;
        fs::remove(p, ignored);
    }
}

// The work folders the journal names, wherever they lie, that no running program holds; a record goes
// with its folder. A folder a cut left while it was being made (its record names it, but it holds no
// written marker) goes when it is empty.
void RecoverJournaled(RecoveryReport& report) {
    const std::string journal = WorkFolderJournal();
    for (const platform::JournalRecord& record : platform::ReadWorkFolderJournal(journal)) {
        const fs::path folder = record.folder;
        std::error_code ec;
        const auto status = fs::symlink_status(folder, ec);
        if (fs::is_directory(status) && IsWorkFolderName(folder.filename().string())) {
            const Outcome outcome = RecoverWorkFolder(folder, report);
            if (outcome == Outcome::Stays) continue;
            if (outcome == Outcome::NotOurs) platform::RemoveUnfinishedWorkFolder(folder.string());
        }
        platform::ForgetJournalRecord(record.file);
    }
    ::rmdir(journal.c_str());  // an empty journal folder, left by a cut
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += "\r\n" + n;
    return text;
}

}  // namespace

RecoveryReport RecoverWorkFiles(const std::vector<RecoveryFolder>& folders) {
    RecoveryReport report;
    for (const RecoveryFolder& folder : folders) {
        std::error_code ec;
        if (!folder.path.empty() && fs::is_directory(folder.path, ec)) RecoverFolder(folder, report);
    }
    RecoverJournaled(report);
    return report;
}

std::vector<RecoveryFolder> WorkFolders() {
    std::vector<RecoveryFolder> folders;
    auto add = [&](std::string path, FolderUse use) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path.empty()) return;
        std::error_code ec;
        for (RecoveryFolder& known : folders)
            if (known.path == path || fs::equivalent(known.path, path, ec)) {
                known.use = std::max(known.use, use);
                return;
            }
        folders.push_back({path, use});
    };
    std::vector<std::string> rooms;
    for (int room = 0; room < 4; ++room) rooms.push_back(GetRoomDir(room));
    rooms.push_back(AppSettings.CurrentRoomDir);
    for (const std::string& room : rooms) add(room, FolderUse::Ours);
    add(AppSettings.PostPetOyatuDir, FolderUse::Ours);
    add(GetDirectory(platform::KeyStoreFile(platform::KeyRoot::ClassesRoot)), FolderUse::Ours);  // ours alone
    add(GetDirectory(SettingsFilePath()), FolderUse::Settings);
    // The intake stages in the fridge folder; an unpack stages a room's new files beside the room's real
    // folder (links followed), in its parent. Both may be folders of the user's, such as the home.
    add(AppSettings.OyatuDir, FolderUse::Shared);
    for (const std::string& room : rooms) {
        std::error_code ec;
        const fs::path real = room.empty() ? fs::path() : fs::canonical(room, ec);
        if (!ec && real.has_parent_path() && real != real.root_path()) add(real.parent_path().string(), FolderUse::Shared);
    }
    return folders;
}

// The settings file's folder, found without touching the settings file's name: the commands' worker
// threads make work folders too.
std::string WorkFolderJournal() { return platform::UserSettingsDirectory() + "/.hiyabo-work-folders"; }

std::string RecordMovedIn(const std::string& staging, const std::string& aside) {
    std::string text;
    std::error_code ec;
    for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        if (name == platform::kWorkFolderMarker || ::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        const FileIdentity id = IdentityOf(st);
        text += std::to_string(id.device) + ' ' + std::to_string(id.inode) + ' ' + std::to_string(id.size) + ' ' +
                std::to_string(id.seconds) + ' ' + std::to_string(id.nanoseconds) + ' ' + name + '\0';
    }
    if (ec) return staging + ": " + platform::SystemReasonText(ec.value());
    return platform::WriteFileSafely((fs::path(aside) / kMovedInRecord).string(), text);
}

RecoveryReport RecoverAtStartup() {
    RecoveryReport report = RecoverWorkFiles(WorkFolders());
    if (!report.putBack.empty()) ShowMessage(kPutBackMessage + Joined(report.putBack), kAppTitle);
    if (!report.keptBoth.empty()) {
        std::vector<std::string> lines;
        for (const KeptBoth& k : report.keptBoth) lines.push_back(k.putBackAs + "（" + GetFileName(k.kept) + "の元のファイル）");
        ShowMessage(kKeptBothMessage + Joined(lines), kAppTitle, MsgIcon::Exclamation);
    }
    if (!report.notPutBack.empty())
        ShowMessage(kNotPutBackMessage + Joined(report.notPutBack), kAppTitle, MsgIcon::Exclamation);
    return report;
}
