// Work over many snacks: its progress window and what the user is told when it was cancelled.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "platform/SafeFile.h"

// Progress texts of the fridge's long commands (the transfers' own are in Transfer.h).
inline constexpr const char* kMoveProgressText = "おやつを移動しています";
inline constexpr const char* kDiscardProgressText = "おやつを捨てています";
// Shown once the work is past its last cancel point and makes its copies durable.
inline constexpr const char* kFinishingProgressText = "ディスクへの書き込みを確定しています";

// The first line of what a cancelled command says.
inline constexpr const char* kCancelledText = "中止しました。";
// ... and of a command that changes the shelf, stopped because PostPet started while it worked.
inline constexpr const char* kStoppedForPostPetText = "ポストペットが起動したため中止しました。";

// A progress window over `total` snacks with a Cancel button, captioned with the program's title. It
// appears only when the work runs longer than about half a second. Work that changes the shelf
// (`changesShelf`) is stopped as by a Cancel once PostPet runs: its Step() returns false until the work is
// past its last safe point, and the work then says why (kStoppedForPostPetText).
std::unique_ptr<Progress> BeginOyatuProgress(const std::string& text, int total, bool changesShelf = false);

// The first line of the report of cancelled work: why it stopped.
std::string CancelledHeadline(bool changesShelf);

// The work is past its last cancel point: Cancel is greyed out, and the window says the work is being
// made durable (kFinishingProgressText) with all `total` steps done.
void ShowFinishing(Progress& progress, int total);

// What a cancelled command did: `headline` ("中止しました"), how many of the `total` snacks were `doneVerb`
// (such as "しまいました"), and that the `untouched` ones not reached are as they were.
std::string CancelledMessage(int total, int done, int untouched, const std::string& doneVerb,
                             const std::string& headline = kCancelledText);

// Runs `work` on a worker thread and calls `turn` on the calling thread about every 50 ms until the work
// returns, so that the windows keep repainting and the event loop keeps turning while a call blocks (a sync,
// an archiver library). Once `turn` says false (a Cancel), `stop` is called once; true when that happened.
// The work touches no window and no dialog; what it throws is thrown here. Without a thread to be had, the
// work runs here, without turns.
bool RunBesideWindows(const std::function<bool()>& turn, const std::function<void()>& work,
                      const std::function<void()>& stop = {});

// FileSystemSync::Sync of `files` beside the window, which keeps turning meanwhile: a batch's one wait for
// the disk, past its last cancel point.
std::vector<std::string> SyncBesideWindows(platform::FileSystemSync& fileSystem,
                                           const std::vector<platform::StagedFile*>& files, Progress& progress);
// platform::SyncFolderEntries of `folder` beside the window, the batch's second wait for the disk.
std::string SyncFolderBesideWindows(const std::string& folder, Progress& progress);

// Work that walks many files between two steps of its window (renames, deletions) calls this once per file:
// the window turns (Progress::Turn) whenever the last turn lies a while back.
class TurnWhenDue {
public:
    explicit TurnWhenDue(Progress& progress) : progress_(progress), last_(std::chrono::steady_clock::now()) {}
    void operator()();

private:
    Progress& progress_;
    std::chrono::steady_clock::time_point last_;
};

// Snacks' file names for one message: 「a.pac」「b.pac」, the first ten and how many more.
std::string OyatuNamesText(const std::vector<std::string>& names);
