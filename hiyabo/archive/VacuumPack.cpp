// PackOyatu and UnpackOyatu: vacuum packs through the LHA capsule, never losing a snack on the way.
#include "VacuumPack.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "ArchiveCommon.h"
#include "PrivateFolder.h"
#include "UnLhaCapsule.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/Oyatuload.h"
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

// The names the "a" command takes for "*.pac *.osd" (letter case ignored, as the library does).
bool IsPackedName(const std::string& name) {
    std::string folded = FoldAscii(name);
    return EndsWith(folded, ".pac") || EndsWith(folded, ".osd");
}

// Syncs a file's bytes and then its folder's entry, so a rename that follows a write survives a crash.
std::string SyncFileAndFolder(const std::string& path) {
    for (const std::string& p : {path, GetDirectory(path)}) {
        int fd = ::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return p + ": " + std::strerror(errno);
        bool ok = ::fsync(fd) == 0;
        int saved = errno;
        ::close(fd);
        if (!ok) return p + ": " + std::strerror(saved);
    }
    return "";
}

// Writes out everything pending on the file system that holds `folder` (new files and renames alike):
// one call for a whole folder of extracted files instead of a sync per file.
std::string SyncFileSystemOf(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return folder + ": " + std::strerror(errno);
    bool ok = ::syncfs(fd) == 0;
    int saved = errno;
    ::close(fd);
    return ok ? "" : folder + ": " + std::strerror(saved);
}

std::string MoveFile(const std::string& from, const std::string& to) {
    if (Fault("rename", from)) return from + ": " + std::strerror(EACCES);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? from + ": " + ec.message() : "";
}

std::string DeleteFile(const std::string& path) {
    if (Fault("remove", path)) return path + ": " + std::strerror(EACCES);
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

// Sizes by name from the pack's own listing; "" or why the pack cannot be trusted.
std::string ListedSizes(void* window, const std::string& pack, const std::string& pattern,
                        std::map<std::string, std::int32_t>& sizes) {
    std::vector<ArchiveEntry> entries;
    LhaList(window, pack, pattern, entries);
    // No entries is believed only when the library says so; a listing that did not run says nothing.
    if (entries.empty() && LhaListText(window, pack, pattern).find("no file") == std::string::npos)
        return "パックの中身を一覧できませんでした";
    for (const ArchiveEntry& e : entries) {
        if (!e.Dir.empty()) continue;  // the packs written here hold plain names only
        if (!sizes.emplace(e.Name, e.Size).second) return "「" + e.Name + "」がパックに二つ入っています";
    }
    return "";
}

// Checks that the pack names every file with its size and passes the library's CRC test.
std::string VerifyPack(void* window, const std::string& pack, const std::vector<FolderFile>& files) {
    std::map<std::string, std::int32_t> sizes;
    if (std::string why = ListedSizes(window, pack, "*.*", sizes); !why.empty()) return why;
    for (const FolderFile& f : files) {
        auto found = sizes.find(f.name);
        if (found == sizes.end()) return "「" + f.name + "」がパックに入っていません";
        if (found->second < 0 || static_cast<std::uintmax_t>(found->second) != f.size)
            return "「" + f.name + "」の大きさがパックと合いません";
    }
    if (CallArchiverCheckArchive(ArchiverLibrary::Lha, GetShortPath(pack), kFullArchiveCheck) == 0)
        return "パックファイルの検査に失敗しました";
    return "";
}

bool LhaUsable() { return (GetArchiverFlags() & kArchiverLha) != 0; }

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
    ShowMessage(placeName + "のなかのおやつを真空パックファイルに移動します", kAppTitle);
    std::string pack = ShowSaveFileDialog(nullptr, FilterOfPacks(), ".", "作製する真空パックファイルの選択");
    const std::string dir = WithSeparator(directory);
    if (pack.empty()) return PackOutcome::Cancelled;
    if (GetExtension(pack).empty()) pack += std::string(".") + kPackExtension;
    std::error_code ec;
    if (fs::exists(pack, ec)) {
        int answer = ShowMessage(pack + "はすでに存在します" + kCrLf + "上書きしてよろしいですか", kAppTitle,
                                 MsgIcon::Exclamation, MsgButtons::YesNo);
        // The old pack is replaced only by the rename of a checked new one, so it survives a failure.
        if (answer != IDYES) return PackOutcome::Cancelled;
    }

    const std::vector<FolderFile> files = FilesOf(dir, IsPackedName);
    if (files.empty()) {
        Report(placeName + "には真空パックにするおやつがありません");
        return PackOutcome::Nothing;
    }
    const std::string failed = placeName + "の真空パックを作れませんでした。おやつはそのまま残っています。";
    const std::string staging = MakePrivateFolder(GetDirectory(pack), ".hiyabo-pack-");
    if (staging.empty()) {
        Report(failed + kCrLf + GetDirectory(pack) + ": " + std::strerror(errno));
        return PackOutcome::Failed;
    }
    const std::string newPack = staging + GetFileName(pack);
    Fault("add", dir);
    const std::string output = LhaAdd(window, "", newPack, "*.pac *.osd", dir);
    std::string why;
    if (!fs::is_regular_file(newPack, ec)) why = "パックファイルが書かれませんでした" + OutputExcerpt(output);
    if (why.empty()) why = VerifyPack(window, newPack, files);
    if (why.empty()) why = SyncFileAndFolder(newPack);
    if (why.empty()) why = MoveFile(newPack, pack);
    if (why.empty()) why = SyncFileAndFolder(pack);
    RemovePrivateFolder(staging);
    if (!why.empty()) {
        Report(failed + kCrLf + why);
        return PackOutcome::Failed;
    }

    // Exactly the packed files go, each only while it still is what the pack holds.
    std::vector<std::string> kept;
    for (const FolderFile& f : files) {
        const std::string path = dir + f.name;
        std::error_code sizeError;
        if (platform::SameFile(path, pack)) continue;  // a pack named like a snack replaced it
        if (fs::file_size(path, sizeError) != f.size || sizeError) {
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
        entries.push_back({it->path().filename().string(), 0});
    }
    return entries;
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
    if (!LhaUsable()) {
        Report("LHAライブラリが使えないため、真空パックを解凍できません。" + untouched);
        return PackOutcome::Failed;
    }
    // The archive's headers are checked here; each member's CRC is checked as it is extracted, and a
    // member that fails is missing from the staging folder, which stops the unpack below.
    if (CallArchiverCheckArchive(ArchiverLibrary::Lha, GetShortPath(pack), kHeaderCheck) == 0) {
        Report(std::string(kPackFileDescription) + kCrLf + pack + kCrLf +
               "はLHAの書庫として読めないため、解凍しませんでした。" + untouched);
        return PackOutcome::Failed;
    }
    if (std::string why = platform::CreateDirectoryLevel(dir.substr(0, dir.size() - 1)); !why.empty()) {
        Report("真空パックを解凍できませんでした。" + kCrLf + why);
        return PackOutcome::Failed;
    }
    const bool toShelf = GetShortPath(dir) == GetShortPath(WithSeparator(AppSettings.PostPetOyatuDir));
    const std::string pattern = toShelf ? "*.pac" : "*.*";

    // Staging and the old files' refuge sit inside the folder: same file system, so renames are whole.
    const std::string failed = "真空パックを解凍できませんでした。" + untouched;
    const std::string staging = MakePrivateFolder(dir, ".hiyabo-unpack-");
    if (staging.empty()) {
        Report(failed + kCrLf + dir + ": " + std::strerror(errno));
        return PackOutcome::Failed;
    }
    const std::string output = LhaExtract(window, pack, pattern, staging);
    std::map<std::string, std::int32_t> sizes;
    std::string why = ListedSizes(window, pack, pattern, sizes);
    for (const auto& [name, size] : sizes) {
        if (!why.empty()) break;
        std::error_code ec;
        const std::string staged = staging + name;
        if (!fs::is_regular_file(staged, ec) || size < 0 || fs::file_size(staged, ec) != static_cast<std::uintmax_t>(size))
            why = "「" + name + "」を取り出せませんでした" + OutputExcerpt(output);
    }
    const std::vector<FolderFile> incoming = FilesOf(staging, [](const std::string&) { return true; });
    if (why.empty()) why = SyncFileSystemOf(staging);
    if (!why.empty()) {
        RemovePrivateFolder(staging);
        Report(failed + kCrLf + why);
        return PackOutcome::Failed;
    }

    const std::string aside = MakePrivateFolder(dir, ".hiyabo-old-");
    const std::vector<FolderFile> old = EntriesOf(dir);
    if (aside.empty()) why = dir + ": " + std::strerror(errno);
    if (why.empty()) why = MoveAll(dir, aside, old);
    if (why.empty()) {
        why = MoveAll(staging, dir, incoming);
        if (!why.empty()) MoveAll(aside, dir, old);
    }
    if (why.empty()) why = SyncFileSystemOf(dir);
    RemovePrivateFolder(staging);
    if (!why.empty()) {
        if (!aside.empty()) ::rmdir(aside.c_str());
        Report(failed + kCrLf + why);
        return PackOutcome::Failed;
    }

    std::vector<std::string> left;
    for (const FolderFile& f : old)
        if (!DeleteFile(aside + f.name).empty()) left.push_back(aside + f.name);
    if (left.empty())
        ::rmdir(aside.c_str());
    else
        Report("解凍しましたが、次の古いファイルを削除できませんでした" + JoinLines(left));
    ShowMessage(std::string(kPackFileDescription) + kCrLf + pack + kCrLf + "から" + placeName + "におやつを解凍しました",
                kAppTitle);
    return PackOutcome::Done;
}
