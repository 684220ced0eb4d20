// Intake of snack files and archives dropped on the fridge or named on the command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The kinds of archive the intake opens, chosen by the file's extension.
enum class IntakeKind { Lzh, Zip, Exe };

// Takes `path` into the current fridge room according to its extension: ".pac" is moved in with
// TransferOyatu, ".lzh", ".zip" and ".exe" go to TakeInArchive, anything else (".paz" too) is ignored.
void TakeInFile(void* window, const std::string& path);

// Takes in every file of one drop, in order, as one intake: while more snacks follow, each information
// window offers to leave out the rest of the intake's windows; a progress window counts the files and
// can stop the intake between two snacks. Snack files next to each other in the drop, and the snacks of
// an archive, are stored as one batch (TransferOyatuBatch). An intake of several snacks ends with one
// summary of what was stored and what was skipped.
void TakeInFiles(void* window, const std::vector<std::string>& paths);

// Lists the archive's snacks (members "*.pac" under 4096 bytes), asks (unless UnArcWithoutConfirm), then
// extracts them all with one command into a private staging folder inside the fridge folder and moves
// each into the current room. A snack is taken only by its exact stored name and only as listed: a name
// the library cannot take as one word, a second member of one name, or a file that did not arrive with
// its listed size is skipped and named. An ".lzh" or ".zip" without snacks, or whose snacks were declined,
// is handed to the program that opened it before, with the archive path as one argument (no shell).
// The archive is never changed.
void TakeInArchive(void* window, const std::string& path, IntakeKind kind);

// Tests can stand in for the association store's previous handler; an empty function restores it.
void SetPreviousHandlerLookupForTesting(std::function<std::string(const std::string& ext)> lookup);
