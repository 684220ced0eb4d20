// The stored-date file (.osd) beside a snack in a fridge room: the day the snack went in.
#pragma once

#include <string>

// The stored-date file of `snackPath`: the path without its last four characters (".pac") + ".osd".
std::string StoredDatePath(const std::string& snackPath);

// Writes today's day number into the stored-date file of `snackPath` (replacing an older one) and
// returns today; returns day 0 when the file could not be written.
int WriteStoredDate(const std::string& snackPath);

// The day number in the stored-date file of `snackPath`; day 0 when the file is missing or its first
// word is not a whole number. Blanks and line ends around the number are accepted.
int ReadStoredDate(const std::string& snackPath);
