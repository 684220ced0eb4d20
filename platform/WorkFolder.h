// Our work folders: made private, marked as ours inside, and held by the process that made them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The file inside each work folder that says it is ours, and its exact content. The maker holds a lock on
// it for the folder's life, so that no other start (another session, another machine sharing the home)
// clears a folder that is still in use.
inline constexpr const char* kWorkFolderMarker = ".hiyabo-folder";
inline constexpr const char* kWorkFolderMarkerText = "hiyabo work folder\n";

// Makes a folder (mode 0700) with a fresh name starting with `prefix` inside `parent`, marked and held
// until RemoveWorkFolder or the process's end. With `journal` set, the folder's path is recorded in that
// folder (one file per work folder) before the folder is made and until it is removed, so that a start
// finds it wherever it lies, also when a cut came before its marker was written.
// Its path ending with "/", or "" when it cannot be made (errno tells why).
std::string MakeWorkFolder(const std::string& parent, const std::string& prefix, const std::string& journal = "");

// Removes a work folder with everything left in it, and its journal record; "" does nothing.
void RemoveWorkFolder(const std::string& folder);

// Removes a work folder only when nothing but its marker and the files named in `ownFiles` is left in it;
// true when it is gone. Otherwise it stays as it is, marked: what is left may be a user's only copy.
bool RemoveWorkFolderIfEmpty(const std::string& folder, const std::vector<std::string>& ownFiles = {});

// Swaps the names of a work folder and another folder of the same file system in one step; the work
// folder's name then holds the other folder's files, and it is that folder that is marked as ours. True
// when swapped. A cut in the middle leaves at most a spare marker in `other`, which a start clears.
bool ExchangeWithWorkFolder(const std::string& workFolder, const std::string& other);

// A work folder that a start took over: it is ours (our user's, with our marker) and no live process
// holds it. The hold lasts as long as the object.
class WorkFolderHold {
public:
    enum class State { NotOurs, InUse, Held };
    explicit WorkFolderHold(const std::string& folder);
    ~WorkFolderHold();
    WorkFolderHold(const WorkFolderHold&) = delete;
    WorkFolderHold& operator=(const WorkFolderHold&) = delete;
    State state() const { return state_; }

private:
    State state_ = State::NotOurs;
    int fd_ = -1;
};

// True when `file` is a marker that no live process holds (a spare left in a folder by a cut swap).
bool IsSpareMarker(const std::string& file);

// One record of a journal: the file that holds it and the work folder it names.
struct JournalRecord {
    std::string file;
    std::string folder;
};
// The records of the journal that no live process holds.
std::vector<JournalRecord> ReadWorkFolderJournal(const std::string& journal);

// Removes a folder a cut left while it was being made or removed (empty, or with a marker not yet
// written) when it is our user's; true when it is gone. Only for a folder a journal record names or one
// in a folder of ours.
bool RemoveUnfinishedWorkFolder(const std::string& folder);
// Removes a record, and the journal folder with its last one.
void ForgetJournalRecord(const std::string& record);

// Lets go of every folder this process holds, as its end would (their markers and journal records stay):
// tests that restart the program within one process.
void ReleaseWorkFoldersForTesting();

}  // namespace platform
