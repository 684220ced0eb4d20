// File operations that never leave a half-written file under its final name and say what went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// No size limit of a format: any regular file is read whole.
inline constexpr std::int64_t kAnyFileSize = -1;

// Which file a name leads to: its device and inode. A name that later leads to another identity was
// replaced meanwhile (a drive that ignores letter case folds two names into one file; a link can too).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names (links followed); nothing when there is none.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// Copies `source` to `target`: the bytes are written to a temporary file beside `target`, synced to
// disk, closed (checked), read back and compared with the source, optionally changed by `beforeRename`
// (which returns "" or an error), renamed over `target`, and the folder is synced. Only after "" may a
// caller delete the source: the copy then survives a power loss. Otherwise the result says what failed
// and `target` is untouched (a failed folder sync leaves the new copy in place).
// Only a regular file (links followed) of at most `maxBytes` is copied: a pipe, a device or a longer file
// is refused without being read. A target that is the source itself is refused, so that a move never
// deletes its only copy.
// A target that is a symbolic link is followed: the file it names is replaced (written beside that file),
// the link stays. The replacement keeps the permission bits of the file it replaces (a new file gets
// 0644 less the umask); a target that exists but is no regular file (a folder, a pipe, a device) is refused.
// Failure texts are Japanese, name `target` as the caller gave it (never the temporary copy; a
// `beforeRename` text naming the copy names `target` instead) and give the system's reason in Japanese.
// With `FolderSync::Later` the folder is not synced here: the caller's next safe write into the same
// folder syncs it (one folder sync makes both renames durable), and the source may go only after that.
// `renamedIn`, when given, gets the identity of the copy taken right after its rename, so that the caller
// can check before deleting the source that `target` still leads to that copy.
enum class FolderSync { Now, Later };
std::string CopyFileSafely(const std::string& source, const std::string& target,
                           const std::function<std::string(const std::string& tempPath)>& beforeRename = {},
                           std::int64_t maxBytes = kAnyFileSize, FolderSync folderSync = FolderSync::Now,
                           std::optional<FileIdentity>* renamedIn = nullptr);

// Writes `bytes` as the whole content of `target` the same durable way (beside, sync, close, rename,
// folder sync, links followed, permission bits kept). Returns "" or what failed; `target` is then as it was.
std::string WriteFileSafely(const std::string& target, const std::string& bytes);

// The bytes of the regular file (links followed) at `path` when it holds at most `maxBytes`; nothing
// for a missing or unreadable file, a pipe, a device or a longer file. Never blocks on a pipe.
std::optional<std::string> ReadRegularFile(const std::string& path, std::int64_t maxBytes);

// The first `count` bytes (fewer when the file is shorter) of the regular file at `path`, for formats
// whose readers look only at the start; nothing for a missing file, a pipe or a device.
std::optional<std::string> ReadRegularFileStart(const std::string& path, std::size_t count);

// True when both paths name one existing file or folder, however they reach it (links, a folder
// mounted twice, a file system that ignores letter case).
bool SameFile(const std::string& a, const std::string& b);

// True unless `path` is a symbolic link (or a chain of them) that leads out of the folder `path` is in:
// a file written there through the link then stays in that folder.
bool StaysInItsFolder(const std::string& path);

// The system's reason for an error number (errno), in Japanese words a user can act on.
std::string SystemReasonText(int code);

// True for the errors that concern a whole drive rather than one file: no space left, over the quota, a
// read-only drive, a failing disk. The next file on that drive fails the same way.
bool ConcernsWholeDrive(int code);

// Deletes a file. Returns "" on success (also when it was already gone: `missingIsError` false).
std::string RemoveFile(const std::string& path, bool missingIsError = true);

// Creates one directory level (its parent must exist). "" when it exists afterwards.
std::string CreateDirectoryLevel(const std::string& path);

// A file written beside its target but not yet in place: the first half of CopyFileSafely, so that many
// files can be written first and then made durable together (each synced and renamed in, each folder
// synced once with SyncFolderEntries), which costs a fraction of one sync after each file. Until Commit the
// target is untouched; a staged file that is not committed is removed when the object goes.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Stages a copy of `source` with the checks of CopyFileSafely (regular file, `maxBytes`, read back,
    // `beforeRename` on the staged bytes). "" or what failed; nothing is left behind then.
    std::string Copy(const std::string& source, const std::string& target,
                     const std::function<std::string(const std::string& tempPath)>& beforeRename = {},
                     std::int64_t maxBytes = kAnyFileSize);
    // Stages `bytes` as the whole content of `target`. "" or what failed.
    std::string Write(const std::string& target, const std::string& bytes);
    // Syncs the staged file and renames it over the target. "" or what failed (the staged file is gone
    // then and the target as it was). The rename is durable only after SyncFolderEntries of the target's folder.
    std::string Commit();

    // The second half of Commit for a file already synced with FileSystemSync: renames it over the target.
    std::string RenameSynced();

    // The system's error number of the last failed step (Copy, Write, Commit, RenameSynced, or its sync in
    // FileSystemSync); 0 when none failed or the failure had none.
    int Error() const { return error_; }
    // After a successful rename: true while the target still leads to the file renamed in (its identity
    // was taken right after the rename) and holds what was staged. False once another file took its place
    // or it is gone.
    bool StillInPlace() const;
    // The identity of the file renamed in, taken right after the rename; nothing before.
    const std::optional<FileIdentity>& RenamedInAs() const { return renamedIn_; }

    bool Staged() const { return !temp_.empty(); }
    const std::string& TempPath() const { return temp_; }
    const std::string& Target() const { return target_; }
    // The file the target names (symbolic links followed): where the staged file is renamed to.
    const std::string& File() const { return file_; }

private:
    friend class FileSystemSync;
    std::string Stage(const std::string& target, const std::string& bytes);
    void Discard();
    void RenamedIn();
    std::string temp_;
    std::string target_;
    std::string file_;
    bool existed_ = false;
    unsigned mode_ = 0644;
    int error_ = 0;
    std::optional<FileIdentity> renamedIn_;
    std::optional<std::size_t> content_;  // a hash of the staged bytes, as they are renamed in
    std::size_t contentSize_ = 0;
};

// Makes many staged files durable with one sync of their file system instead of one per file (each of
// which waits for the disk's cache): created before the files are staged in `folder`, so that it sees every
// write-back error from then on. Sync gives "" or what failed for each file, in order (a failed file's
// Error() tells the error number); they are then renamed in with RenameSynced and the folder synced with
// SyncFolderEntries.
class FileSystemSync {
public:
    explicit FileSystemSync(const std::string& folder);
    ~FileSystemSync();
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;
    std::vector<std::string> Sync(const std::vector<StagedFile*>& files);

private:
    int fd_ = -1;
};

// Makes the renames into `folder` durable (the "syncdir" step). "" or what failed.
std::string SyncFolderEntries(const std::string& folder);

// Tests can make chosen operations fail: the hook gets "write", "sync", "close", "rename", "syncdir",
// "remove" or "mkdir" and the target's path, and returns true to fail that step as a full disk, a failed
// device or a denied access would. It sees every step in order, so tests also learn the order.
void SetFileFaultForTesting(std::function<bool(const std::string& operation, const std::string& path)> hook);
// The same with the system's error number the step fails with (such as ENOSPC), or 0 to let it pass.
void SetFileErrorForTesting(std::function<int(const std::string& operation, const std::string& path)> hook);
// Tests can fold names into one file, as a drive that ignores letter case does with A.pac and a.pac: `fold`
// gets a path that a file is renamed to or identified by and gives the path it leads to on that drive.
void SetNameFoldForTesting(std::function<std::string(const std::string& path)> fold);

}  // namespace platform
