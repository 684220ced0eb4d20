// The fridge's commands beyond the lists cut at every step: the maker's new snack and its move into the
// fridge, registering an extension and giving it back (key store, desktop files, default application),
// and the uninstall with its packs. After each cut, and after the next start or the next command, no
// snack is lost and every file under its own name is whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/desktop/DesktopTestEnvironment.h"
#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/DataFiles.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/desktop/RegManupilate.h"
#include "hiyabo/uninstall/Uninstall.h"
#include "hiyabo/maker/OyatuMakeModule.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/DesktopBridge.h"
#include "platform/KeyStore.h"
#include "platform/ProgramInfo.h"
#include "tests/crash/CrashSweep.h"
#include "tests/crash/FridgeWorld.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using crashworld::ReadFile;

// Every regular file below `root`, by path relative to it.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadFile(e.path());
    return files;
}

std::vector<std::string> WorkFilesBelow(const fs::path& root) {
    std::vector<std::string> found;
    if (!fs::exists(root)) return found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (crash::IsWorkPath(e.path().string())) found.push_back(e.path().string());
    return found;
}

// GIO's worker thread takes note of the files a preparation changed; a child forked while it holds its
// locks would wait for them for ever. Every preparation that asks GIO ends with this.
void LetGioSettle() { ::usleep(200 * 1000); }

// A snack of `length` bytes with a marker, so that every snack differs.
std::string SnackBytes(int marker, std::size_t length = 2400) {
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(marker) * 31) & 0xFF);
    return s;
}

// The fridge's program directory with our data files and libraries, a fridge of four rooms and a shelf.
class FridgeSweep : public ::testing::Test {
protected:
    void SetUp() override {
        TestDesktop();
        const std::string bin = HIYABO_BIN_DIR_DEFAULT;
        program = root / "program";
        fs::create_directories(program);
        for (const char* lib : {"libunlha32.so", "libunzip32.so"})
            if (fs::exists(fs::path(bin) / lib)) fs::copy_file(fs::path(bin) / lib, program / lib);
        ASSERT_EQ(WriteDataFiles(program.string()), "");
        platform::SetProgramInfoForTesting(program.string(), "hiyabo");
        ResetArchiverLibrariesForTesting();
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "oyatuload").string();
        AppSettings.CurrentRoomDir = GetRoomDir(AppSettings.OyatuDir, 0);
        AppSettings.OyatuPictureFile = (program / kDefaultImageSetFile).string();
        SetTodayForTesting(DateSerial(2001, 2, 1));
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override {
        SetCurrentDialogs(nullptr);
        ClearTodayForTesting();
        platform::SetProgramInfoForTesting(TestDesktop().bin.string(), "hiyabo");
        ResetArchiverLibrariesForTesting();
    }
    // The same starting folders for every run: each room and the shelf with snacks and stored dates.
    void FreshFridge(int snacksPerRoom) {
        fs::remove_all(fridge());
        fs::remove_all(shelf());
        fs::create_directories(shelf());
        for (int r = 0; r < 4; ++r) {
            const fs::path room = GetRoomDir(fridge().string(), r);
            fs::create_directories(room);
            for (int i = 0; i < snacksPerRoom; ++i) {
                const std::string name = "r" + std::to_string(r) + "s" + std::to_string(i);
                std::ofstream(room / (name + ".pac"), std::ios::binary) << SnackBytes(r * 10 + i);
                std::ofstream(room / (name + ".osd"), std::ios::binary) << "36900\r\n";
            }
        }
        std::ofstream(shelf() / "shelf.pac", std::ios::binary) << SnackBytes(99);
    }
    fs::path fridge() const { return root / "oyatuload"; }
    fs::path shelf() const { return root / "shelf"; }

    TempDir temp{"crashdesk"};
    fs::path root = temp.path();
    fs::path program;
    ScriptedDialogs dialogs;
};

TEST_F(FridgeSweep, TheMakersNewSnackIsWholeAndMovesIntoTheFridgeWithoutLoss) {
    const fs::path made = shelf() / "made.pac";
    const fs::path room = AppSettings.CurrentRoomDir;
    auto prepare = [&] {
        FreshFridge(1);
        dialogs.fileAnswers = {made.string()};
        dialogs.answers = {IDYES};  // into the fridge
    };
    auto make = [&] { MakeLongTextOyatu("新しいおやつ", 30, 5, 3, nullptr); };
    prepare();
    make();
    ASSERT_TRUE(fs::exists(room / "made.pac"));
    const std::string snack = ReadFile(room / "made.pac");
    ASSERT_FALSE(fs::exists(made));
    const auto before = [&] {
        prepare();
        return std::make_pair(Tree(fridge()), Tree(shelf()));
    }();

    bool madeOnce = false;
    crash::Sweep sweep;
    sweep.name = "maker";
    sweep.prepare = prepare;
    sweep.command = [&] {
        ::alarm(60);
        make();
    };
    sweep.afterCut = [&](const crash::Cut& cut) {
        std::map<std::string, std::string> rooms = Tree(fridge()), onShelf = Tree(shelf());
        const bool onTheShelf = onShelf.count("made.pac") > 0;
        const bool inTheRoom = rooms.count("Room0/made.pac") > 0;
        if (onTheShelf) {
            EXPECT_EQ(onShelf["made.pac"], snack) << "cut before " << cut.step;
        }
        if (inTheRoom) {
            EXPECT_EQ(rooms["Room0/made.pac"], snack) << "cut before " << cut.step;
        }
        if (madeOnce) {
            EXPECT_TRUE(onTheShelf || inTheRoom) << "the new snack is lost, cut before " << cut.step;
        }
        madeOnce = madeOnce || onTheShelf || inTheRoom;
        if (inTheRoom && !onTheShelf) {
            EXPECT_EQ(ReadStoredDate((room / "made.pac").string()), TodaySerial()) << "cut before " << cut.step;
        }
        // Every snack that was there before is there, unchanged.
        for (const auto& [name, bytes] : before.first)
            if (!crash::IsWorkPath(name)) {
                EXPECT_EQ(rooms[name], bytes) << name;
            }
        for (const auto& [name, bytes] : before.second) EXPECT_EQ(onShelf[name], bytes) << name;
        if (cut.completed) {
            EXPECT_TRUE(inTheRoom && !onTheShelf);
        }
    };
    sweep.restart = [&] { RecoverAtStartup(); };
    sweep.afterRestart = [&](const crash::Cut& cut) {
        EXPECT_EQ(WorkFilesBelow(fridge()), std::vector<std::string>{}) << "cut before " << cut.step;
        EXPECT_EQ(WorkFilesBelow(shelf()), std::vector<std::string>{}) << "cut before " << cut.step;
    };
    const crash::SweepResult result = crash::RunSweep(sweep);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(crash::PowerLossProblems(result.steps), std::vector<std::string>{});
}

TEST_F(FridgeSweep, TheUninstallNeverLosesASnackOfARoom) {
    if (!fs::exists(program / "libunlha32.so")) GTEST_SKIP() << "libunlha32.so is not built";
    ASSERT_NE(GetArchiverFlags() & kArchiverLha, 0);  // loaded here, before the children fork
    const fs::path packs = root / "packs";
    auto prepare = [&] {
        ResetAssociations();
        AssociateExtension("paz", TestDesktop().own, kPazDescription, true);
        FreshFridge(1);
        fs::remove_all(packs);
        fs::create_directories(packs);
        dialogs.answers = {IDYES, IDYES};  // uninstall, and pack the rooms
        dialogs.fileAnswers.clear();
        for (int r = 0; r < 4; ++r) dialogs.fileAnswers.push_back((packs / ("room" + std::to_string(r) + ".paz")).string());
        LetGioSettle();
    };
    auto uninstall = [&] {
        UninstallHiyabo(fridge().string(), program.string(),
                        [](const std::string& d, const std::string& place) { return PackOyatu(d, place, nullptr); },
                        [](const std::string&, const std::vector<std::string>&) { return true; });
    };
    const std::map<std::string, std::string> before = [&] {
        prepare();
        return Tree(fridge());
    }();

    crash::Sweep sweep;
    sweep.name = "uninstall";
    sweep.prepare = prepare;
    sweep.command = [&] {
        ::alarm(120);
        uninstall();
    };
    sweep.afterCut = [&](const crash::Cut& cut) {
        const std::map<std::string, std::string> now = Tree(fridge());
        for (int r = 0; r < 4; ++r) {
            const std::string roomName = "Room" + std::to_string(r);
            const fs::path pack = packs / ("room" + std::to_string(r) + ".paz");
            std::vector<ArchiveEntry> entries;
            if (fs::exists(pack)) LhaList(nullptr, pack.string(), "*.*", entries);
            for (const auto& [name, bytes] : before) {
                if (name.rfind(roomName + "/", 0) != 0) continue;
                const std::string file = name.substr(roomName.size() + 1);
                auto it = now.find(name);
                if (it != now.end()) {
                    EXPECT_EQ(it->second, bytes) << name << ", cut before " << cut.step;
                    continue;
                }
                // Gone from the room: the pack holds it, whole.
                bool packed = false;
                for (const ArchiveEntry& e : entries)
                    packed = packed || (e.Name == file && e.Size == static_cast<std::int32_t>(bytes.size()));
                EXPECT_TRUE(packed) << name << " is lost, cut before " << cut.step;
            }
        }
        if (cut.completed) {
            EXPECT_FALSE(fs::exists(fridge()));
        }
    };
    sweep.restart = [&] {
        if (fs::exists(fridge())) RecoverWorkFiles(WorkFolders());
    };
    sweep.afterRestart = [&](const crash::Cut& cut) {
        EXPECT_EQ(WorkFilesBelow(fridge()), std::vector<std::string>{}) << "cut before " << cut.step;
        // The folder the user chose for the packs is found through the journal of our work folders.
        EXPECT_EQ(WorkFilesBelow(packs), std::vector<std::string>{}) << "cut before " << cut.step;
    };
    const crash::SweepResult result = crash::RunSweep(sweep);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(crash::PowerLossProblems(result.steps), std::vector<std::string>{});
}

// The registration of an archive type, and giving it back, cut at every step: the key store and the
// desktop's files stay readable, and the next click of the menu entry finishes what the cut left.
class AssociationSweep : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentDialogs(&dialogs); }
    void TearDown() override { SetCurrentDialogs(nullptr); }
    static void Before() {
        ResetAssociations();
        RegWriteString(HKEY_CLASSES_ROOT, ".lzh", "", "Other.lzh");  // another archiver's type
        RegWriteString(HKEY_CLASSES_ROOT, "Other.lzh\\shell\\open\\command", "", TestDesktop().fakeArchiver + " %1");
        platform::SetDefaultApplicationOfType(platform::DesktopTypeOfExtension("lzh"), "fakelha.desktop");
    }
    // The user's click on the menu entry as the menu shows it after a start: a shown mark is cleared,
    // a missing one set.
    static void ClickTo(bool registered) {
        const std::string& own = TestDesktop().own;
        if (AssociationInEffect("lzh", own) == registered) return;
        AssociationMenuClicked("lzh", !AssociationInEffect("lzh", own), own);
        if (AssociationInEffect("lzh", own) != registered) AssociationMenuClicked("lzh", registered, own);
    }
    static std::string DesktopDefault() {
        return platform::DefaultApplicationOfType(platform::DesktopTypeOfExtension("lzh"));
    }
    ScriptedDialogs dialogs;
};

TEST_F(AssociationSweep, RegisteringAndGivingBackFinishAfterAnyCut) {
    const std::string& own = TestDesktop().own;
    const fs::path store = platform::KeyStoreFile(platform::KeyRoot::ClassesRoot);
    struct Case {
        const char* name;
        bool startRegistered;
        bool registered;
    };
    for (const Case& c : {Case{"register lzh", false, true}, Case{"give back lzh", true, false}}) {
        SCOPED_TRACE(c.name);
        crash::Sweep sweep;
        sweep.name = c.name;
        sweep.prepare = [&] {
            Before();
            if (c.startRegistered) AssociationMenuClicked("lzh", true, own);
            LetGioSettle();
        };
        sweep.command = [&] {
            ::alarm(60);
            AssociationMenuClicked("lzh", c.registered, own);
        };
        sweep.afterCut = [&](const crash::Cut& cut) {
            // The store reads whole: the other archiver's type is always there.
            EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, "Other.lzh\\shell\\open\\command", ""),
                      TestDesktop().fakeArchiver + " %1")
                << "cut before " << cut.step;
            EXPECT_NE(RegReadString(HKEY_CLASSES_ROOT, ".lzh", ""), "") << "cut before " << cut.step;
            if (cut.completed) {
                EXPECT_EQ(AssociationInEffect("lzh", own), c.registered);
            }
        };
        sweep.restart = [&] {
            RecoverWorkFiles(WorkFolders());
            ClickTo(c.registered);
        };
        sweep.afterRestart = [&](const crash::Cut& cut) {
            EXPECT_EQ(AssociationInEffect("lzh", own), c.registered) << "cut before " << cut.step;
            if (c.registered) {
                EXPECT_EQ(GetHandlerExecutable("lzh"), own) << "cut before " << cut.step;
            }
            if (!c.registered) {
                // The desktop opens the type with the archiver before us; the key store gives it back, or
                // still names us with the archiver recorded as the one before.
                EXPECT_EQ(DesktopDefault(), "fakelha.desktop") << "cut before " << cut.step;
                const std::string handler = GetHandlerExecutable("lzh");
                EXPECT_TRUE(handler == TestDesktop().fakeArchiver ||
                            (handler == own && GetPreviousHandlerExecutable("lzh") == TestDesktop().fakeArchiver))
                    << handler << ", cut before " << cut.step;
            } else {
                EXPECT_EQ(GetPreviousHandlerExecutable("lzh"), TestDesktop().fakeArchiver) << "cut before " << cut.step;
            }
            EXPECT_EQ(WorkFilesBelow(store.parent_path()), std::vector<std::string>{}) << "cut before " << cut.step;
        };
        const crash::SweepResult result = crash::RunSweep(sweep);
        EXPECT_TRUE(result.completed);
        EXPECT_EQ(crash::PowerLossProblems(result.steps), std::vector<std::string>{});
    }
}

}  // namespace
