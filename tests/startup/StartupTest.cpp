// The start-up decisions: second instance, command line and the setup check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/Dialogs.h"
#include "hiyabo/desktop/RegManupilate.h"
#include "hiyabo/store/Startup.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Exercises the decisions taken before the main window opens, with the options dialog replaced by
// a callback and message boxes recorded by ScriptedDialogs. The fixture supplies a program folder,
// an existing fridge and a home of its own. Tests fill a HiyaboSettings by hand and pass it to
// RunSetupCheck, which changes it in place, then compare its paths, the messages and what the
// callback received. The last test stands apart from the fixture and inspects the built programs
// instead.
class StartupTest : public ::testing::Test {
protected:
    // HOME is copied into a string before it is replaced, because the pointer from getenv may not
    // survive the setenv.
    void SetUp() override {
        // A first start looks for PostPet in the Wine prefixes of the home: a home of the test's own.
        if (const char* home = std::getenv("HOME")) savedHome = home;
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::unsetenv("WINEPREFIX");
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "fridge");
        programDir = (dir / "bin").string();
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override {
        // The dialogs object is a member of the fixture, so the global pointer has to be cleared
        // before the fixture is destroyed.
        SetCurrentDialogs(nullptr);
        ::setenv("HOME", savedHome.c_str(), 1);
    }
    // Creates a small file in the test's folder and returns its full path, for checks that depend
    // on the file being there.
    std::string Touch(const std::string& name) {
        std::ofstream(dir / name) << "x";
        return (dir / name).string();
    }
    TempDir temp{"startup"};
    fs::path dir = temp.path();
    std::string programDir;
    ScriptedDialogs dialogs;
    std::string savedHome;
};

}  // namespace

// The hint about dropping archives needs an existing regular file with an archive extension in any
// letter case. A snack, a missing archive and a folder named like an archive all give an empty
// text, while no argument at all gives the plain refusal.
TEST_F(StartupTest, SecondInstanceMessageDependsOnTheCommandLine) {
    const std::string drop =
        "ヒヤボは起動中です。ファイルの解凍をおこなう場合には、\r\n冷蔵庫ウィンドウにアーカイブファイルをドロップしてください";
    EXPECT_EQ(SecondInstanceMessage({}), "ヒヤボの二重起動はできません");
    EXPECT_EQ(SecondInstanceMessage({Touch("pack.LZH")}), drop);
    EXPECT_EQ(SecondInstanceMessage({Touch("a b.zip")}), drop);
    EXPECT_EQ(SecondInstanceMessage({Touch("snack.pac")}), "");
    EXPECT_EQ(SecondInstanceMessage({(dir / "missing.lzh").string()}), "");
    fs::create_directories(dir / "folder.lzh");
    EXPECT_EQ(SecondInstanceMessage({(dir / "folder.lzh").string()}), "");
}

// The list starts with the first real argument, not the program's name. A path with a blank stays
// whole, and later arguments are ignored.
TEST_F(StartupTest, CommandLineFileIsTheFirstArgument) {
    EXPECT_EQ(CommandLineFile({}), "");
    EXPECT_EQ(CommandLineFile({"/x/a.pac"}), "/x/a.pac");
    EXPECT_EQ(CommandLineFile({"/x/a b.pac", "more"}), "/x/a b.pac");
}

// A check is due when any one of three things holds: no settings file, a stored program path other
// than the current one, or a fridge folder that is gone.
TEST_F(StartupTest, SetupCheckBranches) {
    HiyaboSettings ok;
    ok.OyatuDir = (dir / "fridge").string();
    ok.HiyaboPath = programDir;
    EXPECT_FALSE(NeedsSetupCheck(ok, programDir, true));
    EXPECT_TRUE(NeedsSetupCheck(ok, programDir, false));
    EXPECT_TRUE(NeedsSetupCheck(ok, programDir + "/moved", true));
    HiyaboSettings noFridge = ok;
    noFridge.OyatuDir = (dir / "gone").string();
    EXPECT_TRUE(NeedsSetupCheck(noFridge, programDir, true));

    struct Case {
        const char* what;
        bool settingsExist;
        std::string hiyaboPath;
        std::string oyatuDir;
        std::string message;
        std::string expectedOyatuDir;
    };
    const std::string moved = "ヒヤボのパスが変更されているようです。\r\nおやつディレクトリを再設定してください";
    const std::string missing = "おやつディレクトリのパスが見当たりません。\r\nおやつディレクトリを再設定してください";
    // The first start keeps its fridge path and says nothing, even though the folder does not
    // exist yet. The other two rows warn and reset the fridge to the one below the program folder;
    // for the moved program this happens although its old fridge still exists.
    const Case cases[] = {
        {"first start", false, programDir, (dir / "gone").string(), "", (dir / "gone").string()},
        {"moved folder", true, "/old/place", ok.OyatuDir, moved, programDir + "/oyatuload"},
        {"missing fridge", true, programDir, (dir / "gone").string(), missing, programDir + "/oyatuload"},
    };
    // The vacuum-pack registration goes to a private key store and desktop, never the user's.
    ::setenv("XDG_DATA_HOME", (dir / "xdg-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "xdg-config").c_str(), 1);
    for (const Case& c : cases) {
        // The recorder is shared by all cases, so messages of the previous one would spoil the
        // count below.
        dialogs.messages.clear();
        HiyaboSettings s;
        s.HiyaboPath = c.hiyaboPath;
        s.OyatuDir = c.oyatuDir;
        int optionsOpened = 0;
        RunSetupCheck(s, programDir, c.settingsExist, "/own/hiyabo",
                      [&](const auto&) { ++optionsOpened; });
        EXPECT_EQ(optionsOpened, 1) << c.what;
        EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, ".paz", ""), "pazfileNkdo") << c.what;
        EXPECT_EQ(s.OyatuDir, c.expectedOyatuDir) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs.messages.empty()) << c.what;
        } else {
            // Stops the test here if no message came, since the next lines read the first element.
            ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
            EXPECT_EQ(dialogs.messages[0].text, c.message);
            EXPECT_EQ(dialogs.messages[0].caption, "ヒヤボ");
            EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Exclamation);
            EXPECT_EQ(s.HiyaboPath, programDir) << c.what;
        }
    }
}

// On a first start the PostPet found first replaces the default folder, and all finds are passed
// to the options callback. With a settings file present the stored PostPet paths are left alone,
// even if installs could be found.
TEST_F(StartupTest, FirstStartTakesThePostPetFoundInTheWinePrefixes) {
    ::setenv("XDG_DATA_HOME", (dir / "xdg-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "xdg-config").c_str(), 1);
    // Debian's 64-bit ~/.wine, where PostPet's 32-bit installer writes into "Program Files (x86)", and a
    // Bottles prefix with a second PostPet.
    auto install = [&](const fs::path& prefix, const std::string& folder) {
        fs::create_directories(prefix / "drive_c" / folder);
        std::ofstream(prefix / "drive_c" / folder / "postpet20.exe") << "MZ";
        return (prefix / "drive_c" / folder).string();
    };
    const std::string wine = (dir / "home/.wine").string();
    const std::string bottle = (dir / "xdg-data/bottles/bottles/PostPet").string();
    const std::string inWine = install(wine, "Program Files (x86)/So-net/PostPet for Windows ver. 2.0");
    const std::string inBottle = install(bottle, "Program Files/So-net/PostPet for Windows ver. 2.0");
    // The default folder, which is never created: the install in the same prefix lies under
    // "Program Files (x86)", so a changed path shows that the search result was used.
    const std::string guess = wine + "/drive_c/Program Files/So-net/PostPet for Windows ver. 2.0";

    struct Case {
        const char* what;
        bool settingsExist;
        std::string postPetDir;
        std::vector<std::string> offered;
    };
    for (const Case& c : {
             // The order matters: the home's .wine comes before the Bottles prefix, and the first
             // entry becomes PostPetDir.
             Case{"first start", false, inWine, {inWine, inBottle}},
             Case{"moved program: the user's PostPet stays", true, guess, {}},
         }) {
        HiyaboSettings s;
        // Differs from programDir, so the second case needs the check although its settings file
        // and fridge exist.
        s.HiyaboPath = "/old/place";
        s.OyatuDir = (dir / "fridge").string();
        s.PostPetDir = guess;
        s.PostPetExe = guess + "/postpet20.exe";
        s.PostPetOyatuDir = guess + "/おやつ";
        std::vector<std::string> offered;
        RunSetupCheck(s, programDir, c.settingsExist, "/own/hiyabo", [&](const std::vector<PostPetInstall>& found) {
            for (const PostPetInstall& i : found) offered.push_back(i.Dir);
        });
        EXPECT_EQ(offered, c.offered) << c.what;
        EXPECT_EQ(s.PostPetDir, c.postPetDir) << c.what;
        EXPECT_EQ(s.PostPetExe, c.postPetDir + "/postpet20.exe") << c.what;
        EXPECT_EQ(s.PostPetOyatuDir, c.postPetDir + "/おやつ") << c.what;  // the shelf follows PostPet
    }

    // Nothing found: the first start keeps the default folder.
    fs::remove_all(wine);
    // With both prefixes gone the callback gets an empty list, and PostPetDir stays at the default
    // although no such folder exists.
    fs::remove_all(bottle);
    HiyaboSettings s;
    s.PostPetDir = guess;
    RunSetupCheck(s, programDir, false, "/own/hiyabo",
                  [&](const std::vector<PostPetInstall>& found) { EXPECT_TRUE(found.empty()); });
    EXPECT_EQ(s.PostPetDir, guess);
}

// The programs load GIO and libnotify at their first use (platform/DesktopLibraries.h): a target that linked
// them again would make every start load their dozen libraries before its window.
TEST(ProgramLibraries, NoProgramLinksGioOrLibnotify) {
    for (const char* program : {"hiyabo", "tavo", "ranvet", "hiyabo-thumbnailer"}) {
        const fs::path path = fs::path(HIYABO_BIN_DIR_DEFAULT) / program;
        ASSERT_TRUE(fs::exists(path)) << path;
        // Lists the dynamic section without running the program. Its NEEDED entries name direct
        // dependencies only, so a library opened at run time or pulled in by another library does
        // not count.
        const std::string command = "readelf -d '" + path.string() + "'";
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string needed;
        char line[512];
        while (std::fgets(line, sizeof line, out))
            if (std::strstr(line, "(NEEDED)")) needed += line;
        // The output has been read to its end by now, so readelf is not cut off while writing; a
        // non-zero status means that it failed or could not be started.
        ASSERT_EQ(::pclose(out), 0) << command;
        // Guards the search below, which an empty listing would pass without proving anything.
        EXPECT_NE(needed.find("libQt6Core"), std::string::npos) << program << ": the listing was read";
        // The names carry no ".so" suffix, so an entry such as "libgio-2.0.so.0" matches whatever
        // its version number.
        for (const char* library : {"libgio-2.0", "libgobject-2.0", "libnotify"})
            EXPECT_EQ(needed.find(library), std::string::npos) << program << " links " << library;
    }
}
