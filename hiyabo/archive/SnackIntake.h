// Intake of snack files and archives dropped on the fridge or named on the command line.
#pragma once

#include <functional>
#include <string>

// The kinds of archive the intake opens, chosen by the file's extension.
enum class IntakeKind { Lzh, Zip, Exe };

// Takes `path` into the current fridge room according to its extension: ".pac" is moved in with
// TransferOyatu, ".lzh", ".zip" and ".exe" go to TakeInArchive, anything else (".paz" too) is ignored.
void TakeInFile(void* window, const std::string& path);

// Lists the archive's snacks (members "*.pac" under 4096 bytes), asks (unless UnArcWithoutConfirm), then
// extracts them one by one into a private staging folder inside the fridge folder and moves each into the
// current room. Names that cannot be extracted by name, or that the library does not deliver, are skipped
// and named. An ".lzh" or ".zip" without snacks, or whose snacks were declined, is handed to the program
// that opened it before, with the archive path as one argument (no shell). The archive is never changed.
void TakeInArchive(void* window, const std::string& path, IntakeKind kind);

// Tests can stand in for the association store's previous handler; an empty function restores it.
void SetPreviousHandlerLookupForTesting(std::function<std::string(const std::string& ext)> lookup);
