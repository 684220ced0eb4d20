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

inline constexpr const char* kPutBackMessage =
    "前回、作業の途中で終わったため、次のファイルを元の場所に戻しました";
inline constexpr const char* kNotPutBackMessage =
    "前回、作業の途中で終わったため、次のファイルが作業用のフォルダに残っています。元の場所に戻せませんでした";

// What a recovery did: the user's files put back where they were (their paths there), and the files it
// could not put back (their paths in the work folder, where they stay).
struct RecoveryReport {
    std::vector<std::string> putBack;
    std::vector<std::string> notPutBack;
};

// In each of `folders` (not below them): an unpack's old files that were moved aside are moved back,
// replacing a namesake that the cut unpack brought in (the pack still holds it); then our work files
// (".<name>.<digits>.part", ".hiyabo-<pid>-<n>.tmp") and private folders are removed. Only those exact
// name forms are touched; a folder that still holds a file it could not put back stays.
RecoveryReport RecoverWorkFiles(const std::vector<std::string>& folders);

// The folders our commands work in: the four rooms, the fridge folder, the folders that hold the rooms'
// real folders, the shelf, the program directory and the settings file's folder (each once).
std::vector<std::string> WorkFolders();

// At start-up, before anything reads the folders: recovers WorkFolders() and tells the user what was put
// back (and what could not be).
RecoveryReport RecoverAtStartup();
