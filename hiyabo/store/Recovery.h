// The start-up recovery: what a command cut short (a crash, a kill, a power cut) left in our folders.
#pragma once

#include <string>
#include <vector>

// Our private folders, made by the commands with a random six-letter ending and cleared at the next start.
// an unpack's staged new files (copies from the pack), inside the folder or beside a room's folder; once a
// room's folder is swapped for it, the replaced old files
inline constexpr const char* kUnpackStagingPrefix = ".hiyabo-unpack-";
inline constexpr const char* kUnpackAsidePrefix = ".hiyabo-old-";      // an unpack's old files: the only copies
inline constexpr const char* kUnpackDonePrefix = ".hiyabo-done-";      // an unpack's old files once the new ones are in
inline constexpr const char* kPackStagingPrefix = ".hiyabo-pack-";     // a pack being written and checked
inline constexpr const char* kIntakeStagingPrefix = ".hiyabo-intake-";  // snacks extracted from a dropped archive

// In an unpack's aside folder: what the unpack moved into the folder (each file's name, device, inode,
// size and modification time), written before the first new file is moved in.
inline constexpr const char* kMovedInRecord = ".hiyabo-moved-in";

inline constexpr const char* kPutBackMessage =
    "前回、作業の途中で終わったため、次のファイルを元の場所に戻しました";
inline constexpr const char* kNotPutBackMessage =
    "前回、作業の途中で終わったため、次のファイルが作業用のフォルダに残っています。元の場所に戻せませんでした";
inline constexpr const char* kKeptBothMessage =
    "前回、作業の途中で終わったため、元のファイルを戻そうとしましたが、同じ名前のファイルがその後で変更されていました。"
    "変更されたファイルはそのまま残し、元のファイルを別の名前で戻しました";

// An old file put back beside the file that took its name after the cut: both are kept.
struct KeptBoth {
    std::string kept;       // the file under the name, as it was changed after the cut
    std::string putBackAs;  // the old file, under a name that was free
};

// What a recovery did: the user's files put back where they were (their paths there), the files it
// could not put back (their paths in the work folder, where they stay), and the old files put back under
// another name.
struct RecoveryReport {
    std::vector<std::string> putBack;
    std::vector<std::string> notPutBack;
    std::vector<KeptBoth> keptBoth;
};

// What the recovery may clear in a folder. Our work folders (a private folder of one of the prefixes
// above, of our user, with our marker inside, that no running program holds) everywhere; the copies
// beside their targets only where our copies are written.
enum class FolderUse {
    Shared,    // a folder of the user's or other programs' (the fridge folder, the folders holding the rooms)
    Settings,  // the settings file's folder: also the settings file's own copies
    Ours,      // a room, the shelf, our data folder: also every copy (".<name>.<digits>.part", ".hiyabo-<pid>-<n>.tmp")
};

struct RecoveryFolder {
    std::string path;
    FolderUse use = FolderUse::Shared;
};

// In each folder (not below it), then in every work folder the journal names: an unpack's old files that
// were moved aside go back. An old file replaces its namesake only when that is the very file the unpack
// moved in (the pack still holds it); a namesake changed or made after the cut stays, and the old file
// goes back under a free name. Then our work files and folders are removed; a folder that still holds a
// file it could not put back stays, and so does a folder another running program holds.
RecoveryReport RecoverWorkFiles(const std::vector<RecoveryFolder>& folders);

// The folders our commands work in: the four rooms, the shelf and our data folder (ours), the settings
// file's folder, the fridge folder and the folders that hold the rooms' real folders (shared); each once.
std::vector<RecoveryFolder> WorkFolders();

// The folder in which work folders the start does not otherwise look into are recorded while they exist:
// in the settings file's folder.
std::string WorkFolderJournal();

// Records in the aside folder `aside` the files in `staging` that an unpack is about to move in. "" or
// what failed.
std::string RecordMovedIn(const std::string& staging, const std::string& aside);

// At start-up, before anything reads the folders: recovers WorkFolders() and tells the user what was put
// back (and what could not be).
RecoveryReport RecoverAtStartup();
