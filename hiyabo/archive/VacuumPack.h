// Vacuum packs: moving the snacks of a room or the shelf into a ".paz" LHA archive and back.
#pragma once

#include <functional>
#include <string>

// What a pack or an unpack did, so that callers (the uninstall packs every room) and tests can tell.
enum class PackOutcome {
    Done,       // packed (or unpacked) and the completion message shown
    Cancelled,  // the user cancelled a dialog or answered No: nothing changed
    Nothing,    // a pack of a folder without snacks or stored-date files: nothing to pack, nothing written
    Failed,     // a step failed: the user was told, and every snack is still in its folder (or in the pack)
};

inline constexpr const char* kPackFileDescription = "真空パックファイル";
inline constexpr const char* kPackExtension = "paz";
// The progress windows' texts.
inline constexpr const char* kPackProgressText = "おやつを真空パックにしています";
inline constexpr const char* kUnpackProgressText = "真空パックを解凍しています";
// Shown once every file is packed or unpacked, while the result is checked and synced (Cancel still taken).
inline constexpr const char* kCheckingProgressText = "できあがりを確かめています";

// Packs the "*.pac" and "*.osd" files of `directory` into a pack chosen with the save dialog. The pack is
// written beside its final name, listed back (every packed file present with its size) and CRC-tested by
// the LHA library, synced and renamed in; only then are exactly the packed files deleted, each only while
// it is still the very file looked at before the pack, unchanged (a snack rewritten meanwhile stays, with
// its stored-date file, and is named). Any other file of the folder stays. A failed step removes the
// half-made pack, leaves the folder as it was and says so. The library works on a thread of its own beside
// a progress window; a Cancel before the rename throws the new pack away and leaves everything as it was
// (Cancelled), a Cancel after it is not taken.
PackOutcome PackOyatu(const std::string& directory, const std::string& placeName, void* window);

// Fills `directory` from a pack chosen with the open dialog: "*.pac" for the shelf, "*.*" for a room.
// The unpack replaces the folder's snacks (and a room's stored-date files); every other entry stays, the
// chosen pack too, under whatever name it lies there; a member whose name such an entry takes stops it.
// The pack must pass the LHA library's header check; its members are extracted into a private folder,
// checked against the pack's listing and synced, and only then do they replace the old files. A room that
// holds old files only, carries no extended attribute (ACL) or folder flag and is no mount point is
// swapped whole for that folder, which lies beside it; elsewhere the new files come in one by one from a
// staging folder inside (the old ones moved aside until the new ones are in). The members are checked
// again just before the swap or the moves, and the room just after the swap. Any failure leaves the
// folder as it was and says so. The progress window and Cancel work as for PackOyatu; the commit point
// is the swap (or the moves).
PackOutcome UnpackOyatu(const std::string& directory, const std::string& placeName, void* window);

// Once an unpack has committed, its old files lie in one of our hidden work folders (which the next start
// clears whatever happens): they are removed on a thread of their own while the user goes on, and the
// folder with them. FinishOldFileRemovals waits until every removal has ended: the program's end, a
// test that looks into the folders, a fork in a test (whose child has no such thread).
void FinishOldFileRemovals();
// Whether an ended removal left files it could not remove, not yet reported.
bool OldFileRemovalReportsWaiting();
// Says (through the dialog seam, on the calling thread: the window's) which old files the ended removals
// could not remove, named as they lay in the user's room; false when there was nothing to say.
bool ReportOldFileRemovals();

// Tests can fail chosen steps: the hook gets "add" (before the library packs; its result is ignored, so
// a test can change the folder there), "rename", "remove", "exchange" (the swap of a room's folder, which
// then fails as on a file system without it) or "swapped" (just after the swap; its result is ignored)
// and the path, and returns true to fail it. The "remove" of an unpack's old files is asked at the
// commit, for each file, as they are removed later on a thread of their own.
void SetPackFaultForTesting(std::function<bool(const std::string& step, const std::string& path)> hook);
