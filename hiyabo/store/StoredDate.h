// The stored-date file (.osd) beside a snack in a fridge room: the day the snack went in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SafeFile.h"

// A stored-date file holds a number and a few blanks and line ends: readers look at its first 512 bytes,
// and a longer file is not copied as one.
inline constexpr std::int64_t kStoredDateReadBytes = 512;
inline constexpr std::int64_t kStoredDateMaxFileSize = 512;

// True for a stored-date file's name (".osd", letter case ignored). Commands that remove or move a
// folder's files handle these last, so that a snack left behind by a cut still has its day beside it.
bool IsStoredDateName(const std::string& name);

// The stored-date file of `snackPath`: the path without its last four characters (".pac") + ".osd".
std::string StoredDatePath(const std::string& snackPath);

// Writes today's day number into the stored-date file of `snackPath` (replacing an older one) and
// returns today; returns day 0 when the file could not be written.
int WriteStoredDate(const std::string& snackPath);

// Stages today's stored-date file of `snackPath` in `staged` (not yet in place: the caller commits it
// with the snack it belongs to) and returns today; returns day 0 when it could not be written.
int StageStoredDate(const std::string& snackPath, platform::StagedFile& staged);

// The day number in the stored-date file of `snackPath`; day 0 when the file is missing or its first
// word is not a whole number. Blanks and line ends around the number are accepted.
int ReadStoredDate(const std::string& snackPath);

// Another snack beside `snackPath` that owns the same stored-date file (x.pac and x.PAC both own x.osd
// where the file system tells letter case apart): its file name, or "" when there is none.
std::string SnackSharingStoredDate(const std::string& snackPath);

// What the user is told when `name` cannot enter a room because `other` there owns the same stored-date file.
std::string StoredDateClashMessage(const std::string& name, const std::string& other);
