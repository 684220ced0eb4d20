// Crash-point sweeps of packing and unpacking (room and shelf) and of the intake (a snack, an LZH, a ZIP).
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/VacuumPack.h"
#include "tests/crash/SweepSupport.h"

namespace crashworld {
namespace {

void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The LHA library's full check: every member read through its CRC.
constexpr int kFullArchiveCheck = 2;

// Names and sizes of the members of a pack, when the library lists it and its full check passes.
std::map<std::string, std::int32_t> CheckedMembers(const std::string& pack) {
    std::map<std::string, std::int32_t> members;
    std::vector<ArchiveEntry> entries;
    if (LhaList(nullptr, pack, "*.*", entries) <= 0) return members;
    if (CallArchiverCheckArchive(ArchiverLibrary::Lha, pack, kFullArchiveCheck) == 0) return members;
    for (const ArchiveEntry& e : entries) members[e.Name] = e.Size;
    return members;
}

class PackSweep : public CommandSweep {
protected:
    void RoomOfThree(const fs::path& dir, bool dates) const {
        Snack(dir / "a.pac", "いちご", 3);
        Snack(dir / "b.pac", "メロン");
        Snack(dir / "c.pac", "りんご", 1);
        if (dates)
            for (const char* name : {"a.pac", "b.pac", "c.pac"}) {
                SetTodayForTesting(kToday - 5);
                WriteStoredDate((dir / name).string());
                SetTodayForTesting(kToday);
            }
    }
    // A pack is complete when it holds every packed file of the folder as it was, and passes its check.
    void ExpectPacksOf(const fs::path& dir, Expectation& e) const {
        std::map<std::string, std::int32_t> expected;
        const std::string prefix = dir.lexically_relative(world.Root()).string() + "/";
        for (const auto& [path, bytes] : e.before)
            if (path.rfind(prefix, 0) == 0) expected[path.substr(prefix.size())] = static_cast<std::int32_t>(bytes.size());
        e.completePack = [expected](const std::string& pack) { return CheckedMembers(pack) == expected; };
        const fs::path pack = world.Packs() / "room.paz";
        e.heldByPacks = [pack, expected] {
            std::set<std::string> held;
            std::error_code ec;
            if (fs::exists(pack, ec) && CheckedMembers(pack.string()) == expected)
                for (const auto& [name, size] : expected) held.insert(name);
            return held;
        };
    }
};

TEST_F(PackSweep, PackTheRoomAndTheShelf) {
    for (bool shelf : {false, true}) {
        const fs::path dir = shelf ? world.Shelf() : world.Room(0);
        const std::string place = shelf ? "戸棚" : "冷蔵庫";
        Sweep(shelf ? "pack (shelf)" : "pack (room)", [&] {
            RoomOfThree(dir, !shelf);
            dialogs.fileAnswers = {(world.Packs() / "room.paz").string()};
        }, [&] { PackOyatu(dir.string(), place, nullptr); }, [&](Expectation& e) { ExpectPacksOf(dir, e); });
    }
}

// An unpack replaces the folder's files: after a cut and the restart the folder holds every old file as it
// was (the unpack is undone, new files may stay beside them), or exactly what the pack brought.
TEST_F(PackSweep, UnpackIntoTheRoomAndOntoTheShelf) {
    // The pack: three snacks of a room with their stored dates, made once.
    RoomOfThree(world.Room(3), true);
    dialogs.fileAnswers = {(world.Packs() / "room.paz").string()};
    ASSERT_EQ(PackOyatu(world.Room(3).string(), "冷蔵庫", nullptr), PackOutcome::Done);
    const std::string pack = ReadFile(world.Packs() / "room.paz");

    // A room's folder is swapped whole; the shelf, a room whose folder the system cannot swap and a room
    // that holds more than snacks (a note, which stays) get the files one by one.
    struct Way {
        const char* name;
        bool shelf;
        bool swapRefused;
        bool note;
    };
    for (const Way& way : {Way{"unpack (room)", false, false, false}, Way{"unpack (shelf)", true, false, false},
                           Way{"unpack (room, file by file)", false, true, false},
                           Way{"unpack (room with a note)", false, false, true}}) {
        const bool shelf = way.shelf;
        const fs::path dir = shelf ? world.Shelf() : world.Room(0);
        const std::string prefix = dir.lexically_relative(world.Root()).string() + "/";
        Files oldFiles, newFiles;
        Sweep(way.name, [&] {
            SetPackFaultForTesting([&way](const std::string& step, const std::string&) {
                return way.swapRefused && step == "exchange";
            });
            fs::create_directories(world.Packs());
            Write(world.Packs() / "room.paz", pack);
            Snack(dir / "a.pac", "古いいちご");  // a namesake of a packed snack
            Snack(dir / "old.pac", "ぶどう");
            if (!shelf) WriteStoredDate((dir / "old.pac").string());
            if (way.note) Write(dir / "note.txt", "a note that stays");
            dialogs.fileAnswers = {(world.Packs() / "room.paz").string()};
        }, [&] {
            UnpackOyatu(dir.string(), shelf ? "戸棚" : "冷蔵庫", nullptr);
            FinishOldFileRemovals();  // the old files' removal is the command's last part
        },
              [&](Expectation& e) {
                  e.mayVanish = {"a.pac", "old.pac"};  // replaced on purpose; checked after the restart below
                  for (const auto& [path, bytes] : e.before)
                      if (path.rfind(prefix, 0) == 0) oldFiles[path] = bytes;
                  for (const auto& [path, bytes] : e.after)
                      if (path.rfind(prefix, 0) == 0) newFiles[path] = bytes;
              },
              [&](const crash::Cut&) {
                  Files now;
                  for (const auto& [path, bytes] : world.Snapshot())
                      if (path.rfind(prefix, 0) == 0) now[path] = bytes;
                  bool undone = true;
                  for (const auto& [path, bytes] : oldFiles) undone = undone && now.count(path) && now[path] == bytes;
                  EXPECT_TRUE(undone || now == newFiles) << "neither the old folder nor the unpacked one";
                  if (way.note) {
                      EXPECT_EQ(ReadFile(dir / "note.txt"), "a note that stays");
                  }
                  EXPECT_EQ(ReadFile(world.Packs() / "room.paz"), pack);
              });
    }
    SetPackFaultForTesting({});
}

// The intake of a dropped snack, an LZH and a ZIP holding three snacks each.
TEST_F(PackSweep, IntakeOfASnackAnLzhAndAZip) {
    Sweep("intake (a snack)", [&] { Snack(world.Drop() / "x.pac", "なし", 2); },
          [&] { TakeInFile(nullptr, (world.Drop() / "x.pac").string()); });

    RoomOfThree(world.Room(3), false);
    LhaAdd(nullptr, "", (world.Packs() / "three.lzh").string(), "*.pac", world.Room(3).string());
    const std::string lzh = ReadFile(world.Packs() / "three.lzh");
    ASSERT_FALSE(lzh.empty());
    std::string zip;
    if (::system(("cd '" + world.Room(3).string() + "' && zip -q -X three.zip a.pac b.pac c.pac").c_str()) == 0)
        zip = ReadFile(world.Room(3) / "three.zip");

    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"three.lzh", lzh}, {"three.zip", zip}}) {
        if (bytes.empty()) {
            std::printf("zip is not installed: the ZIP intake is not swept\n");
            continue;
        }
        Sweep("intake (" + name + ")", [&, name = name, bytes = bytes] {
            Write(world.Drop() / name, bytes);
            AppSettings.UnArcWithoutConfirm = true;
        }, [&, name = name] { TakeInFile(nullptr, (world.Drop() / name).string()); });
    }
}

}  // namespace
}  // namespace crashworld
