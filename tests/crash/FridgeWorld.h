// A small fridge on disk for the crash sweeps (shelf, four rooms, a program directory, a drop folder and a
// packs folder), its snapshots, and the checks of what a cut and the next start may leave.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace crashworld {

namespace fs = std::filesystem;

// The bytes of a file ("" when it cannot be read).
std::string ReadFile(const fs::path& path);

// The files a user sees (no leading dot in any part of the path), relative path -> bytes.
using Files = std::map<std::string, std::string>;

class World {
public:
    explicit World(fs::path root);
    // Empties the world, makes its folders and points the settings at them; the program directory links
    // the archiver libraries of the build.
    void Reset() const;
    fs::path Shelf() const { return root_ / "shelf"; }
    fs::path Fridge() const { return root_ / "fridge"; }
    fs::path Room(int n) const;
    fs::path Bin() const { return root_ / "bin"; }
    fs::path Drop() const { return root_ / "drop"; }
    fs::path Packs() const { return root_ / "packs"; }
    const fs::path& Root() const { return root_; }

    Files Snapshot() const;
    // Hidden entries left in the folders the start-up recovery looks after (shelf, fridge, rooms, program
    // directory): after a restart there must be none.
    std::vector<std::string> WorkFilesLeft() const;

private:
    fs::path root_;
};

// What a command may leave, from two snapshots: before it ran and after one whole run.
struct Expectation {
    Files before;
    Files after;
    // Snack names the command removes on purpose (a discard, the old files of an unpack).
    std::set<std::string> mayVanish;
    // For a ".paz" under a user's name: true when it is complete (every member it should hold, checked).
    std::function<bool(const std::string& path)> completePack;
    // The snack names held by complete packs now on disk.
    std::function<std::set<std::string>()> heldByPacks;
};

// The snack names a whole run removed: what a discard may take.
std::set<std::string> VanishedInWholeRun(const Expectation& expectation);

// The checks, as GoogleTest failures:
// - every file under a user-visible name is a whole old or new version of that name (a pack: complete);
// - every snack of `before` is whole where it was, where it was going, or in a complete pack;
// - a room snack keeps the stored-date file it had, and a snack whose source is gone has its stored-date
//   file beside it in the room it went to.
void CheckNothingLostOrPartial(const World& world, const Expectation& expectation);

}  // namespace crashworld
