// Crash-point sweep: a command is cut just before each of its file-changing steps in turn, and what the
// disk holds after the cut, and after the next start, is checked.
//
// Usage (in a test program made with hiyabo_add_crash_sweep in tests/crash/CMakeLists.txt):
//
//     crash::Sweep sweep;
//     sweep.name = "store";
//     sweep.prepare = [&] { ... the same fresh folders and snacks every time ... };
//     sweep.command = [&] { StoreOyatu({"a.pac", "b.pac"}); };        // runs in a forked child only
//     sweep.afterCut = [&](const crash::Cut& cut) { ... EXPECT_ on the disk ... };
//     sweep.restart = [&] { RecoverWorkFiles(...); };                 // the next start, in this process
//     sweep.afterRestart = [&](const crash::Cut& cut) { ... EXPECT_ on the disk ... };
//     crash::SweepResult result = crash::RunSweep(sweep);
//     EXPECT_EQ(crash::PowerLossProblems(result.steps), std::vector<std::string>{});
//
// RunSweep first runs the command once whole (recording its steps), then for k = 1, 2, ... prepares the
// folders, forks, and the child ends itself with _exit just before its k-th step; the loop ends with the
// first k at which the child reports that the command completed (afterCut and the restart are checked
// for that run too, with cut.completed set). It prints and records the number of cut points.
//
// Steps are every call of SafeFile's fault hook and every file-changing libc call made anywhere in the
// child (our code, std::filesystem, Qt, and the archiver libraries loaded with dlopen): open for writing
// or creating, write, truncate, fsync, fdatasync, syncfs, sync, rename, unlink, remove, rmdir, mkdir,
// mkdtemp, mkstemp, link, symlink, sendfile, copy_file_range. The test program defines these functions
// itself and exports them, so every library binds to them ahead of libc; they count only in an armed
// child and otherwise just call libc.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace crash {

// One file-changing step as the child made it: "open", "write", "fsync", "fsyncdir", "syncfs", "rename",
// "unlink", "rmdir", "mkdir", "link", ... or "safefile:<operation>" for SafeFile's hook. Paths absolute.
struct Step {
    std::string kind;
    std::string path;
    std::string to;  // the new name of a rename or link
};

std::string Describe(const Step& step);

// Where a run of the command ended.
struct Cut {
    int k = 0;               // the child ended just before its k-th step
    bool completed = false;  // the command ran to its end (no cut)
    std::string step;        // the step it did not make, as recorded by the whole run
};

struct Sweep {
    std::string name;                                // printed with the number of cut points
    std::function<void()> prepare;                   // before every run: the same starting folders
    std::function<void()> command;                  // the command, in the child
    std::function<void(const Cut&)> afterCut;        // checks on the disk as the cut left it
    std::function<void()> restart;                   // the next start (recovery), optional
    std::function<void(const Cut&)> afterRestart;    // checks after the restart, optional
    int maxSteps = 5000;                             // a command with more steps fails the sweep
};

struct SweepResult {
    int cutPoints = 0;        // runs that were cut before the command completed
    std::vector<Step> steps;  // every step of the whole run, in order
    bool completed = false;   // the sweep reached a run that completed
};

// Runs the sweep; failures are reported through GoogleTest (the first cut that fails stops the sweep).
SweepResult RunSweep(const Sweep& sweep);

// One run of `command` in a forked child that ends itself just before its `cutAt`-th step: what became of it.
// The disk is left as the child left it; this process's own state is as before the run.
enum class CutResult { Cut, Completed, Failed };
CutResult RunCut(const std::function<void()>& command, long cutAt);

// The order faults a power loss would turn into losses, from the steps of a whole run:
// - a file renamed to a name the user sees (no dot in front of it or of its folder) whose written
//   bytes were not synced before the rename;
// - a user's file removed (a name without a leading dot) while a new file or a new entry of a folder
//   the user sees was not yet synced: the copy that replaces it might not survive.
// Empty when the order is sound.
std::vector<std::string> PowerLossProblems(const std::vector<Step>& steps);

// True for the names of our own work files and folders: a leading dot in the name or in its folder's.
bool IsWorkPath(const std::string& path);

}  // namespace crash
