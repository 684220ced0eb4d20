// RecoverWorkFiles: puts back an unpack's old files and clears our work files, at the next start.
#include "Recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Oyatuload.h"
#include "Rooms.h"
#include "Startup.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "platform/KeyStore.h"
#include "platform/ProgramInfo.h"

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

// Moves the entries of an unpack's aside folder back into `folder`; true when it is empty afterwards.
bool PutBack(const fs::path& aside, const fs::path& folder, RecoveryReport& report) {
    bool all = true;
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(aside, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& from : entries) {
        const fs::path to = folder / from.filename();
        std::error_code moveError;
        fs::rename(from, to, moveError);
        if (moveError) {
            all = false;
            report.notPutBack.push_back(from.string());
        } else {
            report.putBack.push_back(to.string());
        }
    }
    return all && !ec;
}

void RecoverFolder(const fs::path& folder, RecoveryReport& report) {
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
    // The only copies first: a cut unpack's old files go back before anything is removed.
    bool changed = false;
    std::vector<fs::path> clear;
    for (const fs::directory_entry& e : entries) {
        const std::string name = e.path().filename().string();
        if (IsRealFolder(e) && IsPrivateFolder(name, kUnpackAsidePrefix)) {
            changed = true;
            if (PutBack(e.path(), folder, report)) clear.push_back(e.path());
        } else if (IsRealFolder(e) && (IsPrivateFolder(name, kUnpackStagingPrefix) ||
                                       IsPrivateFolder(name, kUnpackDonePrefix) ||
                                       IsPrivateFolder(name, kPackStagingPrefix) ||
                                       IsPrivateFolder(name, kIntakeStagingPrefix))) {
            clear.push_back(e.path());
        } else if (IsRealFile(e) && (IsPartFile(name) || IsLibraryTempFile(name))) {
            clear.push_back(e.path());
        }
    }
    // What was put back must be on disk before the work folders, with the new copies, go.
    if (changed) SyncFolder(folder.string());
    for (const fs::path& p : clear) {
        std::error_code ignored;
        fs::remove_all(p, ignored);
    }
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += "\r\n" + n;
    return text;
}

}  // namespace

RecoveryReport RecoverWorkFiles(const std::vector<std::string>& folders) {
    RecoveryReport report;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!folder.empty() && fs::is_directory(folder, ec)) RecoverFolder(folder, report);
    }
    return report;
}

std::vector<std::string> WorkFolders() {
    std::vector<std::string> folders;
    auto add = [&](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.empty()) return;
        std::error_code ec;
        for (const std::string& known : folders)
            if (known == folder || fs::equivalent(known, folder, ec)) return;
        folders.push_back(folder);
    };
    std::vector<std::string> rooms;
    for (int room = 0; room < 4; ++room) rooms.push_back(GetRoomDir(room));
    rooms.push_back(AppSettings.CurrentRoomDir);
    for (const std::string& room : rooms) add(room);
    add(AppSettings.OyatuDir);
    // An unpack stages a room's new files beside the room's real folder (links followed), in its parent.
    for (const std::string& room : rooms) {
        std::error_code ec;
        const fs::path real = room.empty() ? fs::path() : fs::canonical(room, ec);
        if (!ec && real.has_parent_path() && real != real.root_path()) add(real.parent_path().string());
    }
    add(AppSettings.PostPetOyatuDir);
    add(platform::ProgramDirectory());
    add(GetDirectory(SettingsFilePath()));
    add(GetDirectory(platform::KeyStoreFile(platform::KeyRoot::ClassesRoot)));  // a folder of ours alone
    return folders;
}

RecoveryReport RecoverAtStartup() {
    RecoveryReport report = RecoverWorkFiles(WorkFolders());
    if (!report.putBack.empty()) ShowMessage(kPutBackMessage + Joined(report.putBack), kAppTitle);
    if (!report.notPutBack.empty())
        ShowMessage(kNotPutBackMessage + Joined(report.notPutBack), kAppTitle, MsgIcon::Exclamation);
    return report;
}
