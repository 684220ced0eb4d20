// Loading and saving the fridge's settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"
#include "platform/ProgramInfo.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs LoadSettings and SaveSettings inside a throwaway folder and compares the global AppSettings
// with what the ini text should yield. The fixture points the program folder and WINEPREFIX into
// that folder and resets AppSettings, because the defaults depend on the first two and both
// functions work on the last. A test writes key lines with WriteIni or fills AppSettings, calls
// the load or save, then checks the fields or the file's text. TearDown drops the overrides, so
// they do not reach later tests in the same process.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "bin");
        programDir = (dir / "bin").string();
        platform::SetProgramInfoForTesting(programDir, "hiyabo");
        setenv("WINEPREFIX", (dir / "wine").c_str(), 1);
        AppSettings = HiyaboSettings{};
    }
    void TearDown() override {
        platform::SetProgramInfoForTesting("", "");
        unsetenv("WINEPREFIX");
    }
    // Every call replaces the whole file and puts the section header first, so body holds key
    // lines only. The temporary stream closes at the end of the statement, so a load that follows
    // sees the full text.
    void WriteIni(const std::string& body) { std::ofstream(programDir + "/hiyabo.ini") << "[hiyabo]\n" << body; }
    std::string ReadIni() {
        std::ifstream in(programDir + "/hiyabo.ini");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    TempDir temp{"settings"};
    // Must stay below temp: members are initialised in the order of declaration, and this one
    // reads temp.
    fs::path dir = temp.path();
    std::string programDir;
};

}  // namespace

// Neither the wine folder nor kuma.opf exists here, so these defaults are built as paths without a
// look at the disk.
TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
    LoadSettings();
    const std::string postPet = (dir / "wine").string() + "/drive_c/Program Files/So-net/PostPet for Windows ver. 2.0";
    EXPECT_EQ(AppSettings.PostPetDir, postPet);
    EXPECT_EQ(AppSettings.PostPetOyatuDir, postPet + "/おやつ");
    EXPECT_EQ(AppSettings.PostPetExe, postPet + "/postpet20.exe");
    EXPECT_EQ(AppSettings.OyatuDir, programDir + "/oyatuload");
    EXPECT_FALSE(AppSettings.DuplicateOyatuRef);
    EXPECT_TRUE(AppSettings.DuplicateOyatuShelf);
    EXPECT_FALSE(AppSettings.UnArcWithoutConfirm);
    EXPECT_EQ(AppSettings.CurrentRoomNumber, 0);
    EXPECT_EQ(AppSettings.CurrentRoomDir, programDir + "/oyatuload/Room0");
    EXPECT_EQ(AppSettings.RoomSelectedAtMove0, 0);
    EXPECT_EQ(AppSettings.RoomSelectedAtMove1, 1);
    EXPECT_EQ(AppSettings.HiyaboPath, programDir);
    EXPECT_EQ(AppSettings.OyatuPictureFile, programDir + "/kuma.opf");
}

// With no CurrentRoomDir in the file, the room folder is put together from the two keys that are
// there: "/srv/冷蔵庫" and 2 give "/srv/冷蔵庫/Room2".
TEST_F(SettingsTest, PartialFileDerivesTheRoomFolder) {
    WriteIni("OyatuDir=/srv/冷蔵庫\nCurrentRoomNumber=2\n");
    LoadSettings();
    EXPECT_EQ(AppSettings.CurrentRoomDir, "/srv/冷蔵庫/Room2");
    EXPECT_EQ(AppSettings.CurrentRoomNumber, 2);
}

// False in any letter case and 0 read as false, other whole numbers as true, and words such as
// "yes" as false. AppSettings is not reset between the cases, so "0" after "2" also shows that a
// load replaces an earlier true.
TEST_F(SettingsTest, BooleanForms) {
    struct Case { const char* text; bool expected; };
    for (Case c : {Case{"true", true}, Case{"TRUE", true}, Case{"-1", true}, Case{"2", true}, Case{"0", false},
                   Case{"False", false}, Case{"fAlSe", false}, Case{"yes", false}, Case{"", false}}) {
        WriteIni(std::string("DuplicateOyatuRef=") + c.text + "\n");
        LoadSettings();
        EXPECT_EQ(AppSettings.DuplicateOyatuRef, c.expected) << c.text;
    }
}

// Room numbers run from 0 to 3, and blanks around them are accepted. 4 and -1 lie just outside,
// and 70000 does not even fit the 16-bit field.
TEST_F(SettingsTest, UnusableNumbersFallBackToTheDefault) {
    struct Case { const char* text; std::int16_t expected; };
    for (Case c : {Case{"3", 3}, Case{" 1 ", 1}, Case{"4", 0}, Case{"-1", 0}, Case{"abc", 0}, Case{"70000", 0},
                   Case{"2.5", 0}}) {
        WriteIni(std::string("CurrentRoomNumber=") + c.text + "\nRoomSelectedAtMove1=" + c.text + "\n");
        LoadSettings();
        EXPECT_EQ(AppSettings.CurrentRoomNumber, c.expected) << c.text;
        // An expected 0 means that the text was refused, and this field's own default is 1: "4"
        // gives room 0 above but 1 here, while "3" gives 3 in both.
        EXPECT_EQ(AppSettings.RoomSelectedAtMove1, c.expected == 0 ? 1 : c.expected) << c.text;
    }
}

TEST_F(SettingsTest, PictureFileMustExist) {
    WriteIni("OyatuPictureFile=" + (dir / "missing.opf").string() + "\n");
    LoadSettings();
    EXPECT_EQ(AppSettings.OyatuPictureFile, programDir + "/kuma.opf");

    std::ofstream(dir / "elsewhere.opf") << "x";
    WriteIni("OyatuPictureFile=" + (dir / "elsewhere.opf").string() + "\n");
    LoadSettings();
    EXPECT_EQ(AppSettings.OyatuPictureFile, (dir / "elsewhere.opf").string());
}

TEST_F(SettingsTest, RoundTripWithJapanesePathsInKeyOrder) {
    // The picture has to be on disk, or the load would replace its path with the default and the
    // comparison would fail.
    std::ofstream(dir / "絵.opf") << "x";
    HiyaboSettings s;
    s.PostPetDir = "/ホーム/ポストペット";
    s.PostPetOyatuDir = "/ホーム/ポストペット/おやつ";
    s.PostPetExe = "/ホーム/ポストペット/postpet20.exe";
    s.OyatuDir = "/冷蔵庫 dir";
    s.DuplicateOyatuRef = true;
    s.DuplicateOyatuShelf = false;
    s.UnArcWithoutConfirm = true;
    s.CurrentRoomNumber = 3;
    s.CurrentRoomDir = "/冷蔵庫 dir/Room3";
    s.RoomSelectedAtMove0 = 2;
    s.RoomSelectedAtMove1 = 3;
    s.HiyaboPath = "/プログラム";
    s.OyatuPictureFile = (dir / "絵.opf").string();
    AppSettings = s;
    SaveSettings();
    // Wiped so that the values compared below can only come from the file.
    AppSettings = HiyaboSettings{};
    LoadSettings();
    EXPECT_EQ(AppSettings, s);

    std::string text = ReadIni();
    const char* order[] = {"PostPetDir=", "PostPetOyatuDir=", "PostPetExe=", "OyatuDir=", "DuplicateOyatuRef=True",
                           "DuplicateOyatuShelf=False", "UnArcWithoutConfirm=True", "CurrentRoomDir=",
                           "CurrentRoomNumber=3", "RoomSelectedAtMove0=2", "RoomSelectedAtMove1=3", "HiyaboPath=",
                           "OyatuPictureFile="};
    std::size_t last = 0;
    for (const char* key : order) {
        // The leading newline ties the key to the start of a line; without it "OyatuDir=" would be
        // found inside "PostPetOyatuDir=".
        std::size_t at = text.find(std::string("\n") + key);
        // Checked before the order, because npos is larger than any position and would pass as
        // "later".
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
}

// An installed program directory (marked by the install) takes no user's files: the settings go to the
// user's config folder, the first fridge to the user's data folder, and the set-up check makes the
// fridge's parent so that the options dialog can create the fridge one level deep.
TEST_F(SettingsTest, InstalledProgramKeepsSettingsAndFridgeInTheUsersFolders) {
    std::ofstream(programDir + "/" + platform::kInstalledMarkName) << "installed\n";
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const std::string fridge = (dir / "data/hiyabo/oyatuload").string();

    EXPECT_EQ(SettingsFilePath(), (dir / "config/hiyabo/hiyabo.ini").string());
    LoadSettings();
    EXPECT_EQ(AppSettings.OyatuDir, fridge);
    EXPECT_EQ(AppSettings.CurrentRoomDir, fridge + "/Room0");
    EXPECT_EQ(AppSettings.HiyaboPath, programDir);
    EXPECT_EQ(AppSettings.OyatuPictureFile, programDir + "/kuma.opf");

    // Recorded inside the callback, since the parent folder must be there by the time the options
    // dialog opens, not just after the check returns.
    bool parentThere = false;
    RunSetupCheck(AppSettings, programDir, false, "/own/hiyabo",
                  [&](const auto&) { parentThere = fs::is_directory(fs::path(fridge).parent_path()); });
    EXPECT_TRUE(parentThere);

    SaveSettings();
    std::ifstream saved(dir / "config/hiyabo/hiyabo.ini");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("OyatuDir=" + fridge + "\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(programDir + "/hiyabo.ini"));
    // TearDown does not touch these two variables, so the test clears them itself. It uses only
    // EXPECT checks, which let it run on to this point after a failure.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}
