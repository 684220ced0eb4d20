// Copy or write beside the target, sync, rename in, sync the folder; checked deletes and directory creation.
#include "SafeFile.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

namespace platform {
namespace {

// A test's fault: the error number the step fails with, -1 for a failure without one, 0 for none.
std::function<int(const std::string&, const std::string&)> g_fault;

int Fault(const char* operation, const std::string& path) { return g_fault ? g_fault(operation, path) : 0; }
bool Fails(const char* operation, const std::string& path) { return Fault(operation, path) != 0; }

// The error number of the step that just failed: the test's, or the system's.
int FailedWith(int fault) { return fault != 0 ? fault : errno; }

std::function<std::string(const std::string&)> g_fold;

// Where a name leads on its drive: itself, unless a test folds names together.
std::string Folded(const std::string& path) { return g_fold ? g_fold(path) : path; }

// The reasons a user may act on, in the words of the messages; anything else by its number.
struct ErrnoReason {
    int code;
    const char* text;
};
constexpr ErrnoReason kErrnoReasons[] = {
    {ENOSPC, "ディスクの空き容量が足りません"},
    {EDQUOT, "ディスクの使用量の上限を超えています"},
    {EACCES, "アクセスが許可されていません"},
    {EPERM, "この操作は許可されていません"},
    {EROFS, "読み取り専用のドライブです"},
    {ENOENT, "ファイルまたはフォルダが見つかりません"},
    {ENOTDIR, "途中の名前がフォルダではありません"},
    {EISDIR, "同じ名前のフォルダがあります"},
    {EEXIST, "同じ名前のファイルがあります"},
    {ENOTEMPTY, "フォルダが空ではありません"},
    {EBUSY, "使用中です"},
    {ETXTBSY, "使用中です"},
    {EIO, "ディスクの読み書きに失敗しました"},
    {ENAMETOOLONG, "名前が長すぎます"},
    {ELOOP, "シンボリックリンクが循環しています"},
    {EMFILE, "開いているファイルが多すぎます"},
    {ENFILE, "開いているファイルが多すぎます"},
    {EFBIG, "ファイルが大きすぎます"},
    {EXDEV, "別のドライブへは移せません"},
    {ENODEV, "ドライブが見つかりません"},
    {ENXIO, "ドライブが見つかりません"},
};

std::string ErrnoText(int code = errno) {
    for (const ErrnoReason& row : kErrnoReasons)
        if (row.code == code) return row.text;
    return "エラー番号 " + std::to_string(code);
}

// `text` with the reason of error `code` in brackets; a failure without an error number has none.
std::string WithReason(const std::string& text, int code) { return code > 0 ? text + " (" + ErrnoText(code) + ")" : text; }

std::string ErrorCodeText(const std::error_code& ec) {
    return ec.category() == std::generic_category() || ec.category() == std::system_category()
               ? ErrnoText(ec.value())
               : "エラー番号 " + std::to_string(ec.value());
}

// A descriptor that is closed when it goes out of scope, unless the caller closed it (and checked it).
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string TempNameBeside(const std::string& target) {
    // Seeded again in a forked child, so that parent and child never race for the same names.
    static std::mt19937 rng(std::random_device{}());
    static pid_t seededIn = ::getpid();
    if (seededIn != ::getpid()) {
        seededIn = ::getpid();
        rng.seed(std::random_device{}());
    }
    std::filesystem::path p(target);
    return (p.parent_path() / ("." + p.filename().string() + "." + std::to_string(rng() % 1000000) + ".part"))
        .string();
}

std::string FolderOf(const std::string& target) {
    std::string dir = std::filesystem::path(target).parent_path().string();
    return dir.empty() ? "." : dir;
}

// Makes the folder's entries (a rename into it) durable.
bool SyncFolder(const std::string& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.get() >= 0 && ::fsync(dir.get()) == 0 && dir.Close();
}

// Where a replacement is written: the file the target names once its symbolic links are followed (so that a
// link stays a link and the file the user keeps elsewhere is the one replaced), and the permission bits of
// the file it replaces.
struct Place {
    std::string target;  // as the caller named it: for messages and the fault hook
    std::string file;    // links followed
    bool existed = false;
    mode_t mode = 0644;
};

std::string FindPlace(const std::string& target, Place& place) {
    namespace fs = std::filesystem;
    place.target = target;
    fs::path p = target;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return "書き込めません: " + target + " (" + ErrnoText() + ")";
            place.file = p.string();  // a new file, also where a link points at nothing yet
            return "";
        }
        if (!S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode)) return "通常のファイルではないため置き換えられません: " + target;
            place.file = p.string();
            place.existed = true;
            place.mode = st.st_mode & 0777;
            return "";
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) return "書き込めません: " + target + " (" + ErrorCodeText(ec) + ")";
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return "書き込めません: " + target + " (" + ErrnoText(ELOOP) + ")";
}

// Writes `bytes` into a new temporary file beside the place and closes it (checked). "" or what failed, with
// the error number in `code` (-1 when there is none); `temp` names the file as soon as it exists, so that the
// caller can remove it. Until it is renamed in, the file is no more open to others than the one it
// replaces, and its owner may still change it.
std::string WriteTemporary(const Place& place, const std::string& bytes, std::string& temp, int& code) {
    const std::string& target = place.target;
    const mode_t mode = place.existed ? (place.mode | 0600) : 0644;
    for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
        std::string name = TempNameBeside(place.file);
        Descriptor out(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (out.get() < 0) {
            if (errno == EEXIST) continue;
            code = errno;
            return WithReason("書き込めません: " + target, code);
        }
        temp = name;
        if (!WriteAll(out.get(), bytes) || (code = Fault("write", target)) != 0) {
            code = FailedWith(code);
            return WithReason("書き込みに失敗しました: " + target, code);
        }
        if (!out.Close() || (code = Fault("close", target)) != 0) {
            code = FailedWith(code);
            return WithReason("書き込みを完了できません: " + target, code);
        }
    }
    if (temp.empty()) code = -1;
    return temp.empty() ? "書き込めません: " + target : "";
}

// Gives the finished temporary file the old file's permission bits, syncs it, renames it over the place.
// "" or what failed, with the error number in `code` (-1 when there is none).
std::string SyncAndRename(const std::string& temp, const Place& place, int& code) {
    const std::string& target = place.target;
    {
        Descriptor file(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
        // A file system without permission bits refuses the change; its files all look alike anyway.
        if (file.get() >= 0 && place.existed) (void)::fchmod(file.get(), place.mode);
        if (file.get() < 0 || ::fsync(file.get()) != 0 || !file.Close() || (code = Fault("sync", target)) != 0) {
            code = FailedWith(code);
            return WithReason("ディスクに書き込めません: " + target, code);
        }
    }
    if ((code = Fault("rename", target)) != 0) return WithReason("置き換えられません: " + target, code);
    std::error_code ec;
    std::filesystem::rename(temp, Folded(place.file), ec);
    if (ec) {
        code = ec.value();
        return "置き換えられません: " + target + " (" + ErrorCodeText(ec) + ")";
    }
    return "";
}

std::string SyncTargetFolder(const Place& place) {
    if (!SyncFolder(FolderOf(place.file))) return "フォルダへの書き込みを確定できません: " + place.target + " (" + ErrnoText() + ")";
    if (Fails("syncdir", place.target)) return "フォルダへの書き込みを確定できません: " + place.target;
    return "";
}

// A text that names the hidden temporary copy names the user's file instead.
std::string NameTargetInstead(std::string text, const std::string& temp, const std::string& target) {
    for (std::size_t at = text.find(temp); !temp.empty() && at != std::string::npos; at = text.find(temp, at + target.size()))
        text.replace(at, temp.size(), target);
    return text;
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
}

}  // namespace

namespace {

// Up to `limit` bytes from the start of the regular file at `path`; *size gets the file's size.
std::optional<std::string> ReadStart(const std::string& path, std::size_t limit, std::int64_t* size) {
    // Non-blocking, so that a pipe of that name is refused instead of waited on; the type is checked on
    // the opened file itself, so that a swap between a check and the open cannot slip a device in.
    Descriptor in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    *size = static_cast<std::int64_t>(st.st_size);
    // The buffer starts at the file's size (and one byte to see it grow) rather than at the limit: a limit of
    // megabytes for a file of a few hundred bytes would cost a zero-filled allocation of that size on every read.
    const std::size_t expected = st.st_size >= 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1;
    std::string bytes(std::min(limit, expected), '\0');
    std::size_t done = 0;
    while (done < limit) {
        if (done == bytes.size()) bytes.resize(std::min(limit, std::max<std::size_t>(2 * bytes.size(), 4096)));
        ssize_t n = ::read(in.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

namespace {

// Why ReadRegularFile(path, maxBytes) gave nothing, in the words of the messages.
std::string WhyUnreadable(const std::string& path, std::int64_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return ErrnoText();
    if (!S_ISREG(st.st_mode)) return "通常のファイルではありません";
    if (maxBytes >= 0 && st.st_size > maxBytes) return "ファイルが大きすぎます";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ErrnoText();
    ::close(fd);
    return "読み込み中にエラーが起きました";
}

}  // namespace

std::string SystemReasonText(int code) { return ErrnoText(code); }

bool ConcernsWholeDrive(int code) { return code == ENOSPC || code == EDQUOT || code == EROFS || code == EIO; }

std::optional<std::string> ReadRegularFile(const std::string& path, std::int64_t maxBytes) {
    std::int64_t size = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The limit is applied before anything is allocated; one byte more shows a file that grew meanwhile.
    const std::int64_t limit = maxBytes >= 0 ? maxBytes : static_cast<std::int64_t>(st.st_size);
    if (limit < 0 || (maxBytes >= 0 && st.st_size > maxBytes && S_ISREG(st.st_mode))) return std::nullopt;
    std::optional<std::string> bytes = ReadStart(path, static_cast<std::size_t>(limit) + 1, &size);
    if (!bytes || static_cast<std::int64_t>(bytes->size()) > limit ||
        static_cast<std::int64_t>(bytes->size()) != size)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> ReadRegularFileStart(const std::string& path, std::size_t count) {
    std::int64_t size = 0;
    return ReadStart(path, count, &size);
}

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    struct stat st {};
    if (::stat(Folded(path).c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string CopyFileSafely(const std::string& source, const std::string& target,
                           const std::function<std::string(const std::string&)>& beforeRename, std::int64_t maxBytes,
                           FolderSync folderSync, std::optional<FileIdentity>* renamedIn) {
    StagedFile staged;
    if (std::string why = staged.Copy(source, target, beforeRename, maxBytes); !why.empty()) return why;
    const std::string file = staged.File();
    if (std::string why = staged.Commit(); !why.empty()) return why;
    if (renamedIn) *renamedIn = staged.RenamedInAs();
    return folderSync == FolderSync::Now ? SyncTargetFolder(Place{target, file}) : "";
}

StagedFile::~StagedFile() { Discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : temp_(std::exchange(other.temp_, {})),
      target_(std::move(other.target_)),
      file_(std::move(other.file_)),
      existed_(other.existed_),
      mode_(other.mode_),
      error_(other.error_),
      renamedIn_(other.renamedIn_),
      content_(other.content_),
      contentSize_(other.contentSize_) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        Discard();
        temp_ = std::exchange(other.temp_, {});
        target_ = std::move(other.target_);
        file_ = std::move(other.file_);
        existed_ = other.existed_;
        mode_ = other.mode_;
        error_ = other.error_;
        renamedIn_ = other.renamedIn_;
        content_ = other.content_;
        contentSize_ = other.contentSize_;
    }
    return *this;
}

void StagedFile::Discard() {
    RemoveQuietly(temp_);
    temp_.clear();
}

namespace {

// True when `path` lies on a drive reached through FUSE.
bool OnFuse(const std::string& path) {
    constexpr long kFuseMagic = 0x65735546;
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kFuseMagic;
}

// The bytes of the regular file at `path` (of `size` bytes), as its drive holds them now. Through FUSE the
// system's cache may still hold the bytes of a file another one replaced under a name the drive folds:
// there they are read past the cache (O_DIRECT) where the drive allows it.
std::optional<std::string> ReadFromDrive(const std::string& path, std::size_t size) {
    constexpr std::size_t kBlock = 4096;
    if (!OnFuse(path)) return ReadRegularFile(path, static_cast<std::int64_t>(size));
    Descriptor in(::open(path.c_str(), O_RDONLY | O_DIRECT | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) return errno == EINVAL ? ReadRegularFile(path, static_cast<std::int64_t>(size)) : std::nullopt;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != size) return std::nullopt;
    // Direct reads go into whole blocks of aligned memory.
    const std::size_t capacity = (size / kBlock + 1) * kBlock;
    void* memory = nullptr;
    if (::posix_memalign(&memory, kBlock, capacity) != 0) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(memory), &std::free);
    ssize_t n = 0;
    do {
        n = ::read(in.get(), buffer.get(), capacity);
    } while (n < 0 && errno == EINTR);
    if (n == -1 && errno == EINVAL) return ReadRegularFile(path, static_cast<std::int64_t>(size));
    if (n < 0) return std::nullopt;
    return std::string(buffer.get(), static_cast<std::size_t>(n));
}

}  // namespace

// Taken right after the rename, before anything else can write into the folder.
void StagedFile::RenamedIn() {
    temp_.clear();
    error_ = 0;
    renamedIn_ = IdentifyFile(target_);
}

bool StagedFile::StillInPlace() const {
    if (!renamedIn_ || IdentifyFile(target_) != renamedIn_) return false;
    // A drive reached through FUSE may number its files by name rather than by file: A.pac keeps its
    // number after a.pac took its place. What the drive holds under the name tells it.
    if (!content_) return true;
    const std::optional<std::string> now = ReadFromDrive(Folded(target_), contentSize_);
    return now && now->size() == contentSize_ && std::hash<std::string>{}(*now) == *content_;
}

namespace {

// The staged file's place, as FindPlace found it when the file was staged.
Place PlaceOf(const std::string& target, const std::string& file, bool existed, unsigned mode) {
    Place place;
    place.target = target;
    place.file = file;
    place.existed = existed;
    place.mode = static_cast<mode_t>(mode);
    return place;
}

// The old file's permission bits on the finished staged file, before it is synced and renamed in.
void KeepMode(const std::string& temp, const Place& place) {
    if (place.existed) (void)::chmod(temp.c_str(), place.mode);
}

}  // namespace

std::string StagedFile::Stage(const std::string& target, const std::string& bytes) {
    Discard();
    error_ = 0;
    renamedIn_.reset();
    Place place;
    if (std::string why = FindPlace(target, place); !why.empty()) return why;
    target_ = target;
    file_ = place.file;
    existed_ = place.existed;
    mode_ = place.mode;
    content_ = std::hash<std::string>{}(bytes);
    contentSize_ = bytes.size();
    int code = 0;
    if (std::string why = WriteTemporary(place, bytes, temp_, code); !why.empty()) {
        error_ = code > 0 ? code : 0;
        Discard();
        return why;
    }
    return "";
}

std::string StagedFile::Copy(const std::string& source, const std::string& target,
                             const std::function<std::string(const std::string&)>& beforeRename,
                             std::int64_t maxBytes) {
    Discard();
    error_ = 0;
    renamedIn_.reset();
    if (SameFile(source, target)) return "コピー元とコピー先が同じファイルです: " + target;
    const std::optional<std::string> bytes = ReadRegularFile(source, maxBytes);
    if (!bytes) return "読み込めません: " + source + " (" + WhyUnreadable(source, maxBytes) + ")";
    auto fail = [&](const std::string& why) {
        Discard();
        return why;
    };
    if (std::string why = Stage(target, *bytes); !why.empty()) return fail(why);
    if (ReadRegularFile(temp_, kAnyFileSize) != bytes) return fail("書き込んだ内容が一致しません: " + target);
    if (beforeRename) {
        if (std::string why = beforeRename(temp_); !why.empty()) return fail(NameTargetInstead(why, temp_, target));
        const std::optional<std::string> changed = ReadRegularFile(temp_, kAnyFileSize);
        if (!changed) return fail("書き込んだ内容を確認できません: " + target);
        content_ = std::hash<std::string>{}(*changed);
        contentSize_ = changed->size();
    }
    KeepMode(temp_, PlaceOf(target_, file_, existed_, mode_));
    return "";
}

std::string StagedFile::Write(const std::string& target, const std::string& bytes) {
    if (std::string why = Stage(target, bytes); !why.empty()) return why;
    KeepMode(temp_, PlaceOf(target_, file_, existed_, mode_));
    return "";
}

std::string StagedFile::Commit() {
    if (temp_.empty()) return "書き込めません: " + target_;
    int code = 0;
    std::string why = SyncAndRename(temp_, PlaceOf(target_, file_, existed_, mode_), code);
    if (!why.empty()) {
        Discard();
        error_ = code > 0 ? code : 0;
        return why;
    }
    RenamedIn();
    return "";
}

std::string StagedFile::RenameSynced() {
    if (temp_.empty()) return "書き込めません: " + target_;
    std::error_code ec;
    const int fault = Fault("rename", target_);
    if (fault == 0) std::filesystem::rename(temp_, Folded(file_), ec);
    if (fault != 0 || ec) {
        Discard();
        error_ = fault > 0 ? fault : fault < 0 ? 0 : ec.value();
        return WithReason("置き換えられません: " + target_, error_);
    }
    RenamedIn();
    return "";
}

FileSystemSync::FileSystemSync(const std::string& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FileSystemSync::~FileSystemSync() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> FileSystemSync::Sync(const std::vector<StagedFile*>& files) {
    std::vector<std::string> results(files.size());
    // syncfs reports every write-back error of the file system since the folder was opened.
    const bool synced = fd_ >= 0 && ::syncfs(fd_) == 0;
    const int syncError = synced ? 0 : fd_ >= 0 ? errno : 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        StagedFile& file = *files[i];
        bool ok = synced && file.Staged();
        int code = file.Staged() ? 0 : -1;
        if (!synced && file.Staged()) {
            // Without the file system's sync, each file on its own.
            Descriptor one(::open(file.TempPath().c_str(), O_RDONLY | O_CLOEXEC));
            ok = one.get() >= 0 && ::fsync(one.get()) == 0 && one.Close();
            if (!ok) code = errno != 0 ? errno : syncError;
        }
        if (const int fault = Fault("sync", file.Target()); fault != 0) code = fault;
        if (!ok || code != 0) {
            file.error_ = code > 0 ? code : 0;
            results[i] = WithReason("ディスクに書き込めません: " + file.Target(), file.error_);
        }
    }
    return results;
}

std::string SyncFolderEntries(const std::string& folder) {
    if (!SyncFolder(folder) || Fails("syncdir", folder)) return "フォルダへの書き込みを確定できません: " + folder;
    return "";
}

std::string WriteFileSafely(const std::string& target, const std::string& bytes) {
    Place place;
    if (std::string why = FindPlace(target, place); !why.empty()) return why;
    std::string temp;
    int code = 0;
    std::string why = WriteTemporary(place, bytes, temp, code);
    if (why.empty()) why = SyncAndRename(temp, place, code);
    if (!why.empty()) {
        RemoveQuietly(temp);
        return why;
    }
    return SyncTargetFolder(place);
}

bool StaysInItsFolder(const std::string& path) {
    Place place;
    // A chain that cannot be followed is no way out; writing through it fails on its own.
    if (!FindPlace(path, place).empty() || place.file == path) return true;
    return SameFile(FolderOf(place.file), FolderOf(path));
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

std::string RemoveFile(const std::string& path, bool missingIsError) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return missingIsError ? "見つかりません: " + path : "";
    if (Fails("remove", path)) return "削除できません: " + path;
    if (!fs::remove(path, ec) || ec) return "削除できません: " + path + (ec ? " (" + ErrorCodeText(ec) + ")" : "");
    return "";
}

std::string CreateDirectoryLevel(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "";
    if (const int fault = Fault("mkdir", path); fault != 0) return WithReason("フォルダを作成できません: " + path, fault);
    fs::create_directory(path, ec);
    if (ec || !fs::is_directory(path))
        return "フォルダを作成できません: " + path + (ec ? " (" + ErrorCodeText(ec) + ")" : "");
    // The new folder's own entry, so that files renamed into it later are found after a power loss.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    if (!SyncFolder(FolderOf(trimmed))) return "フォルダを作成できません: " + path + " (" + ErrnoText() + ")";
    return "";
}

void SetFileFaultForTesting(std::function<bool(const std::string&, const std::string&)> hook) {
    if (!hook) {
        g_fault = {};
        return;
    }
    g_fault = [hook = std::move(hook)](const std::string& operation, const std::string& path) {
        return hook(operation, path) ? -1 : 0;
    };
}

void SetFileErrorForTesting(std::function<int(const std::string&, const std::string&)> hook) { g_fault = std::move(hook); }

void SetNameFoldForTesting(std::function<std::string(const std::string&)> fold) { g_fold = std::move(fold); }

}  // namespace platform
