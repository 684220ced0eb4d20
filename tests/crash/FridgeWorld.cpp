// The crash sweeps' fridge on disk and the checks of what a cut may leave.
#include "FridgeWorld.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "platform/ProgramInfo.h"

namespace crashworld {

// Builds a throwaway directory tree, reads it back as maps from relative path to bytes, and
// compares the state after a cut with the states before and after a whole run. Reset comes first:
// it also points the global settings and program directory at the tree, so the commands under test
// work inside it. Snapshot leaves hidden entries out and WorkFilesLeft looks for them alone, so
// leftovers never count as user files. The final check matches files mostly by bare name, because
// a cut may catch one between folders.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {

// Wants a path relative to the world's root; a dot folder above the root would otherwise hide
// every file. One dotted part is enough, so ".x/a.pac" is hidden as well.
bool Hidden(const fs::path& relative) {
    for (const fs::path& part : relative)
        if (!part.empty() && part.string()[0] == '.') return true;
    return false;
}

std::string NameOf(const std::string& relative) { return fs::path(relative).filename().string(); }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Swaps a four-character extension, "a.pac" to "a.osd", and keeps the folder. Callers pass only
// names already known to end in ".pac".
std::string DateFileOf(const std::string& snack) { return snack.substr(0, snack.size() - 4) + ".osd"; }

bool InRoom(const std::string& relative) { return relative.rfind("fridge/", 0) == 0; }

}  // namespace

World::World(fs::path root) : root_(std::move(root)) {}

fs::path World::Room(int n) const { return GetRoomDir(Fridge().string(), n); }

void World::Reset() const {
    std::error_code ec;
    fs::remove_all(root_, ec);
    for (const fs::path& p : {Shelf(), Fridge(), Bin(), Drop(), Packs()}) fs::create_directories(p);
    // Everything goes back to defaults, so an option set for one sweep cannot carry over into the
    // next.
    AppSettings = HiyaboSettings{};
    AppSettings.PostPetOyatuDir = Shelf().string();
    AppSettings.OyatuDir = Fridge().string();
    AppSettings.CurrentRoomNumber = 0;
    AppSettings.CurrentRoomDir = GetRoomDir(0);
    for (int n = 0; n < 4; ++n) fs::create_directories(Room(n));
    for (const char* library : {"libunlha32.so", "libunzip32.so"})
        fs::create_symlink(fs::path(HIYABO_BIN_DIR_DEFAULT) / library, Bin() / library, ec);
    platform::SetProgramInfoForTesting(Bin().string(), "hiyabo");
}

Files World::Snapshot() const {
    Files files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(root_);
        // is_regular_file follows links, so the library links in the program directory would pass
        // as files without the is_symlink test.
        if (Hidden(relative) || !it->is_regular_file() || it->is_symlink()) continue;
        files[relative.string()] = ReadFile(it->path());
    }
    return files;
}

std::vector<std::string> World::WorkFilesLeft() const {
    std::vector<std::string> left;
    // The listing below does not descend, so each room is added by hand. The drop and packs
    // folders are not looked at.
    std::vector<fs::path> folders = {Shelf(), Fridge(), Bin()};
    for (int n = 0; n < 4; ++n) folders.push_back(Room(n));
    for (const fs::path& folder : folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string()[0] == '.') left.push_back(it->path().string());
    }
    return left;
}

// Compares bare names, so a snack that went from the shelf to a room is not gone, nor is one that
// lost only one of two copies.
std::set<std::string> VanishedInWholeRun(const Expectation& e) {
    std::set<std::string> gone, left;
    for (const auto& [path, bytes] : e.after) left.insert(NameOf(path));
    for (const auto& [path, bytes] : e.before)
        if (!left.count(NameOf(path))) gone.insert(NameOf(path));
    return gone;
}

void CheckNothingLostOrPartial(const World& world, const Expectation& e) {
    const Files now = world.Snapshot();
    // No file under a user-visible name is partial: it is the old one or the new one.
    for (const auto& [path, bytes] : now) {
        // A pack is judged by its members, not its bytes. Without a completePack callback it falls
        // through to the byte comparison like other files.
        if (EndsWith(path, ".paz") && e.completePack) {
            EXPECT_TRUE(e.completePack((world.Root() / path).string())) << "an incomplete pack: " << path;
            continue;
        }
        // A file on its way may lie under its name in another folder: any whole version of that name.
        bool known = false;
        // Name and bytes must match in the same entry; the old bytes of another file do not excuse
        // this one.
        for (const Files* files : {&e.before, &e.after})
            for (const auto& [p, b] : *files) known = known || (NameOf(p) == NameOf(path) && b == bytes);
        EXPECT_TRUE(known) << "neither the old nor the new file (partial?): " << path << " (" << bytes.size() << " bytes)";
    }
    // Every snack is whole where it was, where it was going, or in a complete pack.
    const std::set<std::string> packed = e.heldByPacks ? e.heldByPacks() : std::set<std::string>{};
    for (const auto& [path, bytes] : e.before) {
        const std::string name = NameOf(path);
        if (!EndsWith(name, ".pac") || e.mayVanish.count(name) || packed.count(name)) continue;
        // Either version will do, in whichever folder it lies: the old bytes, or those a whole run
        // leaves under the same name.
        std::set<std::string> versions = {bytes};
        for (const auto& [p, b] : e.after)
            if (NameOf(p) == name) versions.insert(b);
        bool found = false;
        for (const auto& [p, b] : now) found = found || (NameOf(p) == name && versions.count(b));
        EXPECT_TRUE(found) << "the snack " << path << " is nowhere whole";
    }
    // Stored dates: kept beside a room snack that had one, and beside a moved snack once its source is gone.
    for (const auto& [path, bytes] : now) {
        if (!EndsWith(path, ".pac") || !InRoom(path)) continue;
        const std::string date = DateFileOf(path);
        // Only the presence of the date file is tested here; its bytes went through the first loop
        // like those of other visible files.
        if (e.before.count(path) && e.before.count(date)) {
            EXPECT_TRUE(now.count(date)) << path << " lost its stored-date file";
            continue;
        }
        // This snack was in the room before and had no date file, so none is demanded.
        if (e.before.count(path)) continue;
        bool datedSource = false, sourceLeft = false;
        for (const auto& [p, b] : e.before) {
            if (NameOf(p) != NameOf(path)) continue;
            datedSource = datedSource || e.before.count(DateFileOf(p)) || !InRoom(p);  // the shelf's get one
            // While a source is still in place the move may be half done, so a missing date file
            // is accepted. Once shelf/a.pac is gone, the a.pac in the room must have its a.osd.
            sourceLeft = sourceLeft || now.count(p);
        }
        if (datedSource && !sourceLeft) {
            EXPECT_TRUE(now.count(date)) << path << " arrived without its stored-date file";
        }
    }
}

}  // namespace crashworld
