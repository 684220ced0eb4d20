// The start-up decisions: second instance, command line and the setup check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/Dialogs.h"
#include "hiyabo/desktop/RegManupilate.h"
#include "hiyabo/store/Startup.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Checks what the program decides as it starts: the text for a refused second instance, the file
// taken from the command line, and whether the setup check is needed and what it changes. The
// fixture gives each test a program folder and a snack folder on disk, and makes a scripted dialog
// object current, so that message boxes are recorded and can be compared. The setup check works on
// a settings object passed in by the test, which is read back afterwards.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "fridge");
        programDir = (dir / "bin").string();
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override {
        // The current dialogs point at a member of this fixture, so the pointer is cleared before
        // the fixture goes.
        SetCurrentDialogs(nullptr);
    }
    std::string Touch(const std::string& name) {
        std::ofstream(dir / name) << "x";
        return (dir / name).string();
    }
    TempDir temp{"startup"};
    fs::path dir = temp.path();
    std::string programDir;
    ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(StartupTest, SecondInstanceMessageDependsOnTheCommandLine) {
    const std::string drop =
        "ヒヤボは起動中です。ファイルの解凍をおこなう場合には、\r\n冷蔵庫ウィンドウにアーカイブファイルをドロップしてください";
    EXPECT_EQ(SecondInstanceMessage({}), "ヒヤボの二重起動はできません");
    // The file holds a single byte and is no real archive, so the hint follows from the name, with
    // its extension in any letter case, and from the file being there. The missing file and the
    // folder below have the right extension and still get an empty text.
    EXPECT_EQ(SecondInstanceMessage({Touch("pack.LZH")}), drop);
    EXPECT_EQ(SecondInstanceMessage({Touch("a b.zip")}), drop);
    EXPECT_EQ(SecondInstanceMessage({Touch("snack.pac")}), "");
    EXPECT_EQ(SecondInstanceMessage({(dir / "missing.lzh").string()}), "");
    fs::create_directories(dir / "folder.lzh");
    EXPECT_EQ(SecondInstanceMessage({(dir / "folder.lzh").string()}), "");
}

TEST_F(StartupTest, CommandLineFileIsTheFirstArgument) {
    EXPECT_EQ(CommandLineFile({}), "");
    EXPECT_EQ(CommandLineFile({"/x/a.pac"}), "/x/a.pac");
    // A blank inside the argument is kept, and later arguments are ignored.
    EXPECT_EQ(CommandLineFile({"/x/a b.pac", "more"}), "/x/a b.pac");
}

TEST_F(StartupTest, SetupCheckBranches) {
    HiyaboSettings ok;
    ok.OyatuDir = (dir / "fridge").string();
    ok.HiyaboPath = programDir;
    // With all three conditions met no check is needed. Each of the following expectations breaks
    // just one: no settings file, another program folder, a missing snack folder.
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
    // The first start keeps even a missing snack folder and shows no message. In the moved row the
    // snack folder exists, so the changed program path alone causes the reset to the oyatuload
    // folder below programDir.
    const Case cases[] = {
        {"first start", false, programDir, (dir / "gone").string(), "", (dir / "gone").string()},
        {"moved folder", true, "/old/place", ok.OyatuDir, moved, programDir + "/oyatuload"},
        {"missing fridge", true, programDir, (dir / "gone").string(), missing, programDir + "/oyatuload"},
    };
    // The vacuum-pack registration goes to a private key store and desktop, never the user's.
    ::setenv("XDG_DATA_HOME", (dir / "xdg-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "xdg-config").c_str(), 1);
    for (const Case& c : cases) {
        // Messages pile up in the fixture's dialogs, so each row starts from an empty record.
        dialogs.messages.clear();
        HiyaboSettings s;
        s.HiyaboPath = c.hiyaboPath;
        s.OyatuDir = c.oyatuDir;
        int optionsOpened = 0;
        RunSetupCheck(s, programDir, c.settingsExist, "/own/hiyabo", [&] { ++optionsOpened; });
        // The options open once in every row, with or without a message before them.
        EXPECT_EQ(optionsOpened, 1) << c.what;
        EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, ".paz", ""), "pazfileNkdo") << c.what;
        EXPECT_EQ(s.OyatuDir, c.expectedOyatuDir) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs.messages.empty()) << c.what;
        } else {
            // Stops the test here if there is no message, since messages[0] is read next.
            ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
            EXPECT_EQ(dialogs.messages[0].text, c.message);
            EXPECT_EQ(dialogs.messages[0].caption, "ヒヤボ");
            EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Exclamation);
            // The moved row starts with /old/place, so the check has to store the present program
            // folder.
            EXPECT_EQ(s.HiyaboPath, programDir) << c.what;
        }
    }
}
