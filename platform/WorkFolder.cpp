// Work folders made with mkdtemp, marked by a file we write inside and held by a lock on that file.
#include "WorkFolder.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

namespace platform {
namespace {

// The marker of a folder this process made, open and locked for the folder's life, and its journal record.
struct HeldFolder {
    int fd = -1;
    std::string journalRecord;
    int journalFd = -1;
};

std::mutex g_mutex;
std::vector<HeldFolder> g_held;

std::string WithoutSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string MarkerOf(const std::string& folder) { return WithoutSeparator(folder) + "/" + kWorkFolderMarker; }

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Opens a new record in the journal folder, locked for as long as it stays open; -1 when it cannot.
int OpenJournalRecord(const std::string& journal, std::string& record) {
    int fd = -1;
    // Twice: another program may remove the journal folder as it empties it.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        std::error_code ec;
        std::filesystem::create_directories(journal, ec);
        record = WithoutSeparator(journal) + "/XXXXXX";
        fd = ::mkstemp(record.data());
    }
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        ::unlink(record.c_str());
        fd = -1;
    }
    return fd;
}

// Writes `folder` as the record's whole text, on disk before the folder is made.
bool WriteRecord(int fd, const std::string& journal, const std::string& folder) {
    const bool ok = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, folder) && ::fsync(fd) == 0;
    if (ok) SyncFolder(journal);
    return ok;
}

// A fresh ending for a work folder's name: six letters and digits, as mkdtemp makes them.
std::string RandomEnding() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string ending(6, 'A');
    for (char& c : ending) c = kLetters[random() % (sizeof kLetters - 1)];
    return ending;
}

}  // namespace

void ForgetJournalRecord(const std::string& record) {
    ::unlink(record.c_str());
    // The journal folder goes with its last record, so that no empty folder stays beside the settings.
    ::rmdir(std::filesystem::path(record).parent_path().c_str());
}

namespace {

// The index in g_held of the folder's marker (the caller holds g_mutex); -1 when this process does not hold it.
int HeldIndex(const std::string& folder) {
    struct stat marker {};
    if (::lstat(MarkerOf(folder).c_str(), &marker) != 0) return -1;
    for (std::size_t i = 0; i < g_held.size(); ++i) {
        struct stat held {};
        if (::fstat(g_held[i].fd, &held) == 0 && held.st_dev == marker.st_dev && held.st_ino == marker.st_ino)
            return static_cast<int>(i);
    }
    return -1;
}

// Lets go of a held folder: its journal record goes, then the lock.
void Release(int index) {
    if (index < 0) return;
    const HeldFolder held = g_held[static_cast<std::size_t>(index)];
    g_held.erase(g_held.begin() + index);
    if (!held.journalRecord.empty()) ForgetJournalRecord(held.journalRecord);
    if (held.journalFd >= 0) ::close(held.journalFd);
    ::close(held.fd);
}

// Opens `file` as a marker and takes its lock without waiting. The descriptor when it is a marker of ours
// that nobody holds; -1 with `inUse` set when a live process holds it.
int TakeMarker(int folderFd, const char* name, bool& inUse) {
    inUse = false;
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const std::size_t length = std::strlen(kWorkFolderMarkerText);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        inUse = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    // Read under the lock: a marker being made is locked before its text is written.
    std::string text(length + 1, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    if (n != static_cast<ssize_t>(length) || text.compare(0, length, kWorkFolderMarkerText) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string MakeWorkFolder(const std::string& parent, const std::string& prefix, const std::string& journal) {
    std::string base = parent.empty() ? "." : parent;
    if (base.back() != '/') base += '/';
    // The journal names the folder before it exists, so that a cut at any point leaves nothing a start
    // cannot tell for ours; its record stays locked while the folder is in use.
    std::string record;
    const int recordFd = journal.empty() ? -1 : OpenJournalRecord(journal, record);
    std::string folder;
    int made = -1, error = EEXIST;
    for (int attempt = 0; attempt < 100 && made != 0 && error == EEXIST; ++attempt) {
        folder = base + prefix + RandomEnding();
        if (recordFd >= 0 && !WriteRecord(recordFd, journal, folder)) break;
        made = ::mkdir(folder.c_str(), 0700);
        error = errno;
    }
    const std::string marker = MarkerOf(folder);
    const int fd = made != 0 ? -1 : ::open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made == 0 && fd < 0) error = errno;
    // Locked before it says anything: a start that looks meanwhile finds no marker of ours and leaves it.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || !WriteAll(fd, kWorkFolderMarkerText)) {
        if (fd >= 0) {
            error = errno;
            ::close(fd);
            ::unlink(marker.c_str());
        }
        if (made == 0) ::rmdir(folder.c_str());
        if (recordFd >= 0) {
            ForgetJournalRecord(record);
            ::close(recordFd);
        }
        errno = error;
        return "";
    }
    HeldFolder held{fd, recordFd >= 0 ? record : "", recordFd};
    std::lock_guard<std::mutex> lock(g_mutex);
    g_held.push_back(held);
    return folder + "/";
}

void RemoveWorkFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    const int index = HeldIndex(folder);
    // The marker last: a folder a cut leaves half removed stays recognisably ours for the next start.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->path().filename() != kWorkFolderMarker) std::filesystem::remove_all(it->path(), ignored);
    }
    std::filesystem::remove_all(folder, ec);
    Release(index);
}

bool RemoveWorkFolderIfEmpty(const std::string& folder, const std::vector<std::string>& ownFiles) {
    if (folder.empty()) return true;
    std::vector<std::string> present;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != kWorkFolderMarker && std::find(ownFiles.begin(), ownFiles.end(), name) == ownFiles.end())
            return false;
        present.push_back(name);
    }
    if (ec) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const int index = HeldIndex(folder);
    // The marker last: until the folder is gone it stays recognisably ours.
    std::stable_partition(present.begin(), present.end(), [](const std::string& name) { return name != kWorkFolderMarker; });
    for (const std::string& name : present) ::unlink((WithoutSeparator(folder) + "/" + name).c_str());
    const bool gone = ::rmdir(WithoutSeparator(folder).c_str()) == 0;
    if (gone) Release(index);
    return gone;
}

bool ExchangeWithWorkFolder(const std::string& workFolder, const std::string& other) {
    const std::string work = WithoutSeparator(workFolder), target = WithoutSeparator(other);
    // The marker is first linked into the other folder too, so that whichever folder ends up under the work
    // folder's name holds one; the spare one under the other name goes at the end.
    const std::string spare = MarkerOf(target);
    if (::link(MarkerOf(work).c_str(), spare.c_str()) != 0) return false;
    const bool swapped = ::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
    ::unlink(spare.c_str());
    return swapped;
}

WorkFolderHold::WorkFolderHold(const std::string& folder) {
    const int dir = ::open(WithoutSeparator(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    struct stat st {};
    if (::fstat(dir, &st) == 0 && st.st_uid == ::geteuid()) {
        bool inUse = false;
        fd_ = TakeMarker(dir, kWorkFolderMarker, inUse);
        state_ = fd_ >= 0 ? State::Held : inUse ? State::InUse : State::NotOurs;
    }
    ::close(dir);
}

WorkFolderHold::~WorkFolderHold() {
    if (fd_ >= 0) ::close(fd_);
}

bool IsSpareMarker(const std::string& file) {
    bool inUse = false;
    const int fd = TakeMarker(AT_FDCWD, file.c_str(), inUse);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool RemoveUnfinishedWorkFolder(const std::string& folder) {
    const std::string path = WithoutSeparator(folder);
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    struct stat st {};
    bool unfinished = ::fstat(dir, &st) == 0 && st.st_uid == ::geteuid();
    ::close(dir);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; unfinished && !ec && it != end; it.increment(ec)) {
        struct stat marker {};
        // Only a marker whose text was never written: a written one makes the folder a finished one.
        unfinished = it->path().filename() == kWorkFolderMarker && ::lstat(it->path().c_str(), &marker) == 0 &&
                     S_ISREG(marker.st_mode) && marker.st_size == 0;
    }
    if (!unfinished || ec) return false;
    ::unlink(MarkerOf(path).c_str());
    return ::rmdir(path.c_str()) == 0;
}

std::vector<JournalRecord> ReadWorkFolderJournal(const std::string& journal) {
    constexpr std::size_t kLongestPath = 4096;
    std::vector<JournalRecord> records;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(journal, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().string();
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        std::string folder(kLongestPath + 1, '\0');
        ssize_t n = -1;
        // A record that a live process holds is left alone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            n = ::pread(fd, folder.data(), folder.size(), 0);
        ::close(fd);
        if (n < 0 || static_cast<std::size_t>(n) > kLongestPath) continue;
        folder.resize(static_cast<std::size_t>(n));
        records.push_back({file, folder});
    }
    std::sort(records.begin(), records.end(), [](const JournalRecord& a, const JournalRecord& b) { return a.file < b.file; });
    return records;
}

void ReleaseWorkFoldersForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const HeldFolder& held : g_held) {
        if (held.journalFd >= 0) ::close(held.journalFd);
        ::close(held.fd);
    }
    g_held.clear();
}

}  // namespace platform
