// Crash-point sweeps of storing, taking out, moving between rooms, the reorganising window and discarding.
#include <QListWidget>
#include <QPushButton>

#include "hiyabo/store/Discard.h"
#include "hiyabo/store/OyatuList.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/Transfer.h"
#include "hiyabo/ui/OyatuMoveForm.h"
#include "tests/crash/SweepSupport.h"
#include "tests/support/QtApp.h"

namespace crashworld {
namespace {

// Runs the store commands through Sweep, which performs each once whole to learn its result, then
// cuts it step by step and checks the folders after the cut and after a restart. A test supplies a
// fill and a command. Sweep wipes the world, the settings and the scripted dialogs before calling
// the fill, so options and answers must be set inside it. The discard tests also adjust the
// expectation, naming the snacks that may disappear.
const std::vector<std::string> kThree = {"a.pac", "b.pac", "c.pac"};

class StoreSweep : public CommandSweep {
protected:
    void ShelfOfThree() const {
        Snack(world.Shelf() / "a.pac", "いちご", 3);
        Snack(world.Shelf() / "b.pac", "メロン");
        Snack(world.Shelf() / "c.pac", "りんご", 1);
    }
    // With today at 36950, a.pac is stored at 36940 and opened two days earlier, at 36938. Only
    // a.pac and b.pac get date files, so the checks demand none for c.pac when it changes rooms.
    void RoomOfThree(int room = 0) const {
        StoredSnack(world.Room(room) / "a.pac", "いちご", 10);
        StoredSnack(world.Room(room) / "b.pac", "メロン", 4);
        Snack(world.Room(room) / "c.pac", "りんご");  // stored by hand: no stored-date file
    }
};

TEST_F(StoreSweep, StoreKeepingTheShelfCopy) {
    Sweep("store (keep the shelf copy)", [&] {
        ShelfOfThree();
        AppSettings.DuplicateOyatuShelf = true;
    }, [] { StoreOyatu(kThree); });
}

TEST_F(StoreSweep, StoreMovingFromTheShelf) {
    Sweep("store (move from the shelf)", [&] {
        ShelfOfThree();
        AppSettings.DuplicateOyatuShelf = false;
    }, [] { StoreOyatu(kThree); });
}

TEST_F(StoreSweep, TakeOutWithTheDateShift) {
    Sweep("take out (date shift)", [&] {
        RoomOfThree();
        AppSettings.DuplicateOyatuRef = false;
    }, [] { TakeOutOyatu(kThree); });
}

TEST_F(StoreSweep, MoveBetweenRooms) {
    Sweep("move between rooms", [&] { RoomOfThree(); },
          [&] { MoveOyatuBetweenRooms(world.Room(0).string(), world.Room(2).string(), kThree); });
}

TEST_F(StoreSweep, TheReorganisingWindowsMoves) {
    // Qt needs its application object before a widget is built, and the command builds the form.
    TestApplication();
    Sweep("reorganising window", [&] {
        RoomOfThree(1);
        AppSettings.RoomSelectedAtMove0 = 1;
        AppSettings.RoomSelectedAtMove1 = 3;
    }, [] {
        OyatuMoveForm form;
        form.Form_Load();
        for (int row = 0; row < form.OyatuInRoomListBox[0]->count(); ++row)
            form.OyatuInRoomListBox[0]->item(row)->setSelected(true);
        form.CommandCopy[0]->click();
        // item(0) is null for an empty list, so this relies on the first click having filled the
        // second list.
        form.OyatuInRoomListBox[1]->item(0)->setSelected(true);
        form.CommandCopy[1]->click();  // and one back
    });
}

// Discards: the discarded snacks may go, nothing else; a room snack keeps its stored-date file until it goes.
TEST_F(StoreSweep, DiscardOneInTheRoomAndOnTheShelf) {
    auto discardOne = [](const fs::path& dir, bool inFridge) {
        // Captures by value, since the returned command runs after the arguments, such as the
        // temporary from world.Room(0), are gone.
        return [dir, inFridge] {
            OyatuList list;
            ScanOyatuDir(list, dir.string());
            DiscardOyatu(list, dir.string(), {0}, inFridge);
        };
    };
    auto first = [](Expectation& e) {
        // Index 0 is whatever the scan lists first, so the name is taken from the whole run.
        // Requiring exactly one keeps a discard that took too much from excusing its own losses.
        e.mayVanish = VanishedInWholeRun(e);
        ASSERT_EQ(e.mayVanish.size(), 1u);
    };
    Sweep("discard one (room)", [&] {
        RoomOfThree();
        dialogs.answers = {IDYES};
    }, discardOne(world.Room(0), true), first);
    Sweep("discard one (shelf)", [&] {
        ShelfOfThree();
        dialogs.answers = {IDYES};
    }, discardOne(world.Shelf(), false), first);
}

TEST_F(StoreSweep, DiscardAllInTheRoomAndOnTheShelf) {
    auto all = [](Expectation& e) {
        e.mayVanish = VanishedInWholeRun(e);
        // Catches a whole run that discarded nothing, using a name both fills create.
        ASSERT_TRUE(e.mayVanish.count("c.pac"));
    };
    Sweep("discard all (room)", [&] {
        RoomOfThree();
        dialogs.answers = {IDYES};
    }, [&] { DiscardAllIn(world.Room(0).string(), kDiscardAllRefHeadline); }, all);
    Sweep("discard all (shelf)", [&] {
        ShelfOfThree();
        dialogs.answers = {IDYES};
    }, [&] { DiscardAllIn(world.Shelf().string(), kDiscardAllShelfHeadline, true); }, all);
}

// Saving the settings: hiyabo.ini is the old file or the new one, never a mixture.
TEST_F(StoreSweep, SavingTheSettings) {
    Sweep("save the settings", [&] {
        AppSettings.DuplicateOyatuShelf = true;
        // Puts an old file on disk before the first snapshot. The changes after it make the
        // command write different bytes, so old and new can be told apart.
        SaveSettings();
        AppSettings.DuplicateOyatuShelf = false;
        AppSettings.CurrentRoomNumber = 2;
        AppSettings.CurrentRoomDir = GetRoomDir(2);
    }, [] { SaveSettings(); });
}

}  // namespace
}  // namespace crashworld
