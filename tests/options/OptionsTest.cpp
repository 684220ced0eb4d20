// The options' OK command, its opening state, the image-set list and the folder browser requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/Dialogs.h"
#include "hiyabo/store/Options.h"
#include "platform/Cp932.h"
#include "platform/ProgramInfo.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Checks the logic behind the options window without any widget. LoadOptionsForm turns settings
// into an OptionsFormState, and ApplyOptions turns a state back into settings, either completely
// or, when it returns false, not at all. The fixture keeps `before` as the untouched copy to
// compare `settings` with, while ScriptedDialogs records the messages and supplies the answers.
// The checks follow the order ApplyOptions works in: the PostPet program, then the fridge folder,
// then its rooms. Tests outside the fixture install their own dialogs and must remove them again.
const std::string kMissingFridgeQuestion = "おやつの冷蔵庫用ディレクトリが存在しません\r\n";

// Writes a file that holds only a data name: in CP932 "くまさん" takes 8 bytes, and 508 NULs bring it
// to 516. A longer name would be cut at that size.
void WriteOpf(const fs::path& path, const std::string& name) {
    std::string bytes = platform::ToCp932(name);
    bytes.resize(516, '\0');
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class OptionsTest : public ::testing::Test {
protected:
    // The old paths lie outside the temporary folder, so any setting that ApplyOptions replaces is
    // easy to tell from one it kept. The program's mixed-case name lets the tests check that its
    // spelling on disk is preserved.
    void SetUp() override {
        fs::create_directories(postPet);
        std::ofstream(postPet / "PostPet20.EXE") << "exe";
        before.OyatuDir = "/old/fridge";
        before.CurrentRoomDir = "/old/fridge/Room2";
        before.CurrentRoomNumber = 2;
        before.PostPetDir = "/old/postpet";
        before.OyatuPictureFile = "/old/kuma.opf";
        settings = before;
        SetCurrentDialogs(&dialogs);
    }
    // The dialogs are a member of the fixture, so the global pointer must be cleared before they
    // are destroyed.
    void TearDown() override { SetCurrentDialogs(nullptr); }

    // A form with only its two folder fields filled in; tests set the other fields on the returned
    // copy where they matter.
    OptionsFormState State(const std::string& postPetText, const std::string& fridgeText) const {
        OptionsFormState s;
        s.PostPetDirText = postPetText;
        s.OyatuDirText = fridgeText;
        return s;
    }
    // Makes only the rooms listed, so a test can leave gaps. Rooms that exist already are kept.
    void MakeRooms(const fs::path& dir, std::initializer_list<int> rooms) {
        fs::create_directories(dir);
        for (int r : rooms) fs::create_directory(dir / ("Room" + std::to_string(r)));
    }
    // Checks a plain notice: the program's caption, no icon and just an OK button. The ASSERT
    // keeps the index inside the list, but it leaves only this helper, and the calling test goes
    // on.
    void ExpectTold(std::size_t index, const std::string& text) {
        ASSERT_GT(dialogs.messages.size(), index);
        EXPECT_EQ(dialogs.messages[index].text, text);
        EXPECT_EQ(dialogs.messages[index].caption, "ヒヤボ");
        EXPECT_EQ(dialogs.messages[index].icon, MsgIcon::None);
        EXPECT_EQ(dialogs.messages[index].buttons, MsgButtons::Ok);
    }

    // Declared before the paths because their initializers use it.
    TempDir temp{"options"};
    fs::path postPet = temp / "PostPet";
    fs::path fridge = temp / "冷蔵庫";
    HiyaboSettings before;
    HiyaboSettings settings;
    ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(OptionsTest, WithoutAPostPetProgramNothingChanges) {
    fs::create_directories(temp / "empty");
    fs::create_directories(temp / "decoys/postpet.exe");  // a folder, not a program
    // Near misses: the first has the wrong extension, the second lacks the last letter of
    // "postpet".
    std::ofstream(temp / "decoys/postpet20.txt") << "x";
    std::ofstream(temp / "decoys/postpe.exe") << "x";
    // The texts stand for a folder without programs, one with decoys only, one that does not
    // exist, an empty field and a field of blanks. All of them end in the same message.
    for (const std::string& text : {(temp / "empty").string(), (temp / "decoys").string(), (temp / "gone").string(),
                                    std::string(), std::string("   ")}) {
        dialogs.messages.clear();
        EXPECT_FALSE(ApplyOptions(State(text, fridge.string()), settings)) << text;
        ASSERT_EQ(dialogs.messages.size(), 1u) << text;  // no question about the fridge follows
        ExpectTold(0, "ポストペットプログラムが見当たりません");
        EXPECT_EQ(settings, before) << text;
        EXPECT_FALSE(fs::exists(fridge));
    }
}

TEST_F(OptionsTest, PostPetFolderIsCleanedBeforeUse) {
    MakeRooms(fridge, {0, 1, 2, 3});
    const std::string dir = postPet.string();
    // Outer blanks, a final slash and everything from the first line break on are dropped, so all
    // four spellings end up as the same folder.
    for (const std::string& text : {dir, "  " + dir + "/  ", dir + "/", " " + dir + "\r\nsecond line"}) {
        // Put back on each pass, so that a result left by the previous spelling cannot satisfy the
        // checks.
        settings = before;
        ASSERT_TRUE(ApplyOptions(State(text, fridge.string()), settings)) << text;
        EXPECT_EQ(settings.PostPetDir, dir) << text;
        // The program is found whatever the case of its name, and is stored as it is spelled on
        // disk.
        EXPECT_EQ(settings.PostPetExe, dir + "/PostPet20.EXE") << text;
        EXPECT_EQ(settings.PostPetOyatuDir, dir + "/おやつ") << text;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(fs::exists(postPet / "おやつ"));  // the shelf is taken as named, not made
}

TEST_F(OptionsTest, MissingFridgeIsMadeOnlyAfterYes) {
    dialogs.answers = {IDNO};
    EXPECT_FALSE(ApplyOptions(State(postPet.string(), fridge.string()), settings));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, kMissingFridgeQuestion + fridge.string() + "を作製しますか");
    EXPECT_EQ(dialogs.messages[0].caption, "ヒヤボ");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNo);
    // Answering No cancels the whole OK command: even the PostPet folder, already found to be
    // good, is not stored.
    EXPECT_EQ(settings, before);
    EXPECT_FALSE(fs::exists(fridge));

    dialogs.answers = {IDYES};
    ASSERT_TRUE(ApplyOptions(State(postPet.string(), fridge.string()), settings));
    // The list still holds the question from the refused attempt, so 2 means that this call asked
    // once and reported nothing else.
    EXPECT_EQ(dialogs.messages.size(), 2u);
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(fs::is_directory(fridge / ("Room" + std::to_string(r)))) << r;
    EXPECT_EQ(settings.OyatuDir, fridge.string());
    // The room number stays at 2 while its folder moves from the old fridge to the new one.
    EXPECT_EQ(settings.CurrentRoomDir, fridge.string() + "/Room2");
    EXPECT_EQ(settings.CurrentRoomNumber, 2);
}

TEST_F(OptionsTest, FailedFoldersAreReportedAndChangeNoSetting) {
    struct Case {
        const char* label;
        std::string fridgeText;
        bool asked;
    };
    std::ofstream(temp / "plainfile") << "x";
    MakeRooms(temp / "blocked", {0});
    // A plain file blocks the creation of Room1. The fridge folder itself exists, so this case
    // fails without the question being asked first.
    std::ofstream(temp / "blocked/Room1") << "a file where a room belongs";
    const Case cases[] = {
        {"parent missing", (temp / "nowhere/fridge").string(), true},
        {"a file in the fridge's place", (temp / "plainfile").string(), true},
        {"a file in a room's place", (temp / "blocked").string(), false},
        {"empty fridge field", "", true},
    };
    for (const Case& c : cases) {
        dialogs.messages.clear();
        dialogs.answers = {IDYES};
        EXPECT_FALSE(ApplyOptions(State(postPet.string(), c.fridgeText), settings)) << c.label;
        // Where the fridge is missing, the question comes first and the failure second; otherwise
        // the failure is the only message.
        ASSERT_EQ(dialogs.messages.size(), c.asked ? 2u : 1u) << c.label;
        ExpectTold(dialogs.messages.size() - 1, "おやつディレクトリの作成に失敗しました");
        EXPECT_EQ(settings, before) << c.label;
    }
    // Only the last folder of the path is ever made, so a fridge with a missing parent fails and
    // leaves nothing behind.
    EXPECT_FALSE(fs::exists(temp / "nowhere"));
    EXPECT_FALSE(fs::exists("/Room0"));  // rooms are never tried beside a fridge that could not be made
}

TEST_F(OptionsTest, ExistingFridgeGetsItsMissingRoomSilently) {
    MakeRooms(fridge, {0, 1, 3});
    // Filling the gap must leave the contents of the existing rooms alone.
    std::ofstream(fridge / "Room0/a.pac") << "snack";
    ASSERT_TRUE(ApplyOptions(State(postPet.string(), fridge.string()), settings));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(fs::is_directory(fridge / "Room2"));
    EXPECT_TRUE(fs::exists(fridge / "Room0/a.pac"));
}

TEST_F(OptionsTest, CopyBoxesStoreTheOppositeOfTheirTick) {
    MakeRooms(fridge, {0, 1, 2, 3});
    // Counts through all eight combinations, one bit for each box. For example, 5 ticks the first
    // and third: DuplicateOyatuRef becomes false, DuplicateOyatuShelf true and UnArcWithoutConfirm
    // true. The settings carry over between passes, so a value that was not written would show up
    // as a stale one.
    for (int bits = 0; bits < 8; ++bits) {
        OptionsFormState s = State(postPet.string(), fridge.string());
        s.CheckCopyFromRef = bits & 1;
        s.CheckCopyFromShelf = bits & 2;
        s.CheckAutoExtractOyatu = bits & 4;
        ASSERT_TRUE(ApplyOptions(s, settings));
        EXPECT_EQ(settings.DuplicateOyatuRef, !s.CheckCopyFromRef) << bits;
        EXPECT_EQ(settings.DuplicateOyatuShelf, !s.CheckCopyFromShelf) << bits;
        EXPECT_EQ(settings.UnArcWithoutConfirm, s.CheckAutoExtractOyatu) << bits;
    }
}

TEST_F(OptionsTest, PictureFileFollowsTheListSelection) {
    MakeRooms(fridge, {0, 1, 2, 3});
    const std::vector<OpfFileEntry> two = {{"/bin/a.opf", "A"}, {"/bin/b.opf", "B"}};
    struct Case {
        std::vector<OpfFileEntry> files;
        int index;
        std::string expected;
    };
    const Case cases[] = {
        {two, 1, "/bin/b.opf"},
        {two, 0, "/bin/a.opf"},
        {two, -1, ""},               // entries but none chosen
        {{}, -1, "/old/kuma.opf"},  // nothing to choose from: the current file stays
    };
    // An index of -1 has two outcomes: with entries in the list it clears the picture file, with
    // an empty list it keeps the current one.
    for (const Case& c : cases) {
        settings = before;
        OptionsFormState s = State(postPet.string(), fridge.string());
        s.OpfFiles = c.files;
        s.OpfFileListIndex = c.index;
        ASSERT_TRUE(ApplyOptions(s, settings));
        EXPECT_EQ(settings.OyatuPictureFile, c.expected) << c.index;
    }
}

TEST_F(OptionsTest, OpeningStateListsTheImageSetsByDataName) {
    const fs::path bin = temp / "bin";
    // A folder whose name ends in .opf must not be listed.
    fs::create_directories(bin / "folder.opf");
    WriteOpf(bin / "kuma.opf", "くまさん");
    WriteOpf(bin / "USAGI.OPF", "うさぎ");
    std::ofstream(bin / "notes.txt") << "x";
    // Too short to hold a full name field, yet the file is still listed, with an empty name.
    std::ofstream(bin / "cut.opf") << "short";

    HiyaboSettings s = before;
    s.DuplicateOyatuRef = false;
    s.DuplicateOyatuShelf = true;
    s.UnArcWithoutConfirm = true;
    s.OyatuPictureFile = (bin / "USAGI.OPF").string();
    OptionsFormState state = LoadOptionsForm(s, bin.string());
    EXPECT_EQ(state.OyatuDirText, "/old/fridge");
    EXPECT_EQ(state.PostPetDirText, "/old/postpet");
    EXPECT_TRUE(state.CheckCopyFromRef);
    EXPECT_FALSE(state.CheckCopyFromShelf);
    EXPECT_TRUE(state.CheckAutoExtractOyatu);

    // The order of a folder listing is not fixed, so a sorted copy is compared. By bytes, capitals
    // come before small letters, which puts USAGI.OPF first.
    std::vector<OpfFileEntry> sorted = state.OpfFiles;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
    const std::vector<OpfFileEntry> expected = {{(bin / "USAGI.OPF").string(), "うさぎ"},
                                                {(bin / "cut.opf").string(), ""},
                                                {(bin / "kuma.opf").string(), "くまさん"}};
    EXPECT_EQ(sorted, expected);
    ASSERT_GE(state.OpfFileListIndex, 0);
    // The index belongs to the list as it was returned, so it is followed there and not in the
    // sorted copy.
    EXPECT_EQ(state.OpfFiles[static_cast<std::size_t>(state.OpfFileListIndex)].Path, s.OyatuPictureFile);

    // A picture file that is not among the entries leaves the list without a selection.
    s.OyatuPictureFile = (bin / "elsewhere.opf").string();
    EXPECT_EQ(LoadOptionsForm(s, bin.string()).OpfFileListIndex, -1);
    // A missing program folder gives an empty list, not an error.
    EXPECT_TRUE(LoadOptionsForm(s, (temp / "none").string()).OpfFiles.empty());
}

TEST_F(OptionsTest, OpeningStateOffersTheFoundPostPetsWithTheSettingsOneChosen) {
    const std::vector<PostPetInstall> found = {{"/w", "Wine", "/w/drive_c/Program Files (x86)/P", "postpet20.exe"},
                                               {"/b", "Bottles", "/b/drive_c/Program Files/P", "postpet20.exe"}};
    struct Case {
        std::string postPetDir;
        int index;
    };
    // The chosen entry is the one whose folder equals PostPetDir. A folder that matches none gives
    // -1, and the text field still shows it.
    for (const Case& c : {Case{found[1].Dir, 1}, Case{found[0].Dir, 0}, Case{"/typed/P", -1}}) {
        HiyaboSettings s = before;
        s.PostPetDir = c.postPetDir;
        const OptionsFormState state = LoadOptionsForm(s, (temp / "bin").string(), found);
        EXPECT_EQ(state.FoundPostPets, found);
        EXPECT_EQ(state.FoundPostPetIndex, c.index) << c.postPetDir;
        EXPECT_EQ(state.PostPetDirText, c.postPetDir);
    }
    // Without the last argument no installs are offered.
    EXPECT_TRUE(LoadOptionsForm(before, (temp / "bin").string()).FoundPostPets.empty());
}

TEST(OptionsList, SelectionIsTheLastEqualPath) {
    // The first and last entries share a path, so the search must answer 2 and not 0.
    const std::vector<OpfFileEntry> files = {{"/a.opf", "1"}, {"/b.opf", "2"}, {"/a.opf", "3"}};
    EXPECT_EQ(FindOpfFile(files, "/a.opf"), 2);
    EXPECT_EQ(FindOpfFile(files, "/b.opf"), 1);
    EXPECT_EQ(FindOpfFile(files, "/A.opf"), -1);  // an exact comparison
    EXPECT_EQ(FindOpfFile({}, "/a.opf"), -1);
}

TEST(OptionsList, PostPetProgramIsTheFirstMatchOfTheListing) {
    TempDir temp{"postpetexe"};
    // Two of the three names qualify, since the match ignores case and allows more text between
    // "postpet" and ".exe".
    for (const char* name : {"readme.txt", "postpet20.exe", "PostPetHelp.EXE"}) std::ofstream(temp / name) << "x";
    std::string first;
    // Which program comes first depends on the file system, so the expected name is taken from a
    // listing of the same folder and not written down.
    for (const auto& entry : fs::directory_iterator(temp.path())) {
        std::string name = entry.path().filename().string();
        if (name != "readme.txt") {
            first = name;
            break;
        }
    }
    EXPECT_EQ(FindPostPetProgram(temp.path().string()), first);
    EXPECT_EQ(FindPostPetProgram((temp / "missing").string()), "");
}

namespace {

// Fails only when asked for a folder; messages are still recorded by the base class, so the error
// report can be checked.
class ThrowingDialogs : public ScriptedDialogs {
public:
    std::string BrowseForFolder(const FolderRequest&) override { throw std::runtime_error("no display"); }
};

}  // namespace

TEST(FolderBrowser, PassesItsArgumentsAndReturnsTheChoice) {
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    // Any address serves as the owner here, because the test only checks that the same pointer
    // arrives in the request.
    int owner = 0;
    // There is one answer for two calls; the second finds none left and gets "", which stands for
    // a cancel.
    dialogs.folderAnswers = {"/chosen/folder"};
    EXPECT_EQ(proFolderDlg_Open("タイトル", &owner, 0, kBrowseFileSystemFolders, "/start"), "/chosen/folder");
    EXPECT_EQ(proFolderDlg_Open("二回目", nullptr, 0, 1, ""), "");  // cancelled
    ASSERT_EQ(dialogs.folderRequests.size(), 2u);
    EXPECT_EQ(dialogs.folderRequests[0].Title, "タイトル");
    EXPECT_EQ(dialogs.folderRequests[0].Owner, &owner);
    EXPECT_EQ(dialogs.folderRequests[0].Root, 0);
    EXPECT_EQ(dialogs.folderRequests[0].Flags, 1);
    EXPECT_EQ(dialogs.folderRequests[0].InitialFolder, "/start");
    EXPECT_EQ(dialogs.folderRequests[1].Owner, nullptr);
    EXPECT_EQ(dialogs.folderRequests[1].InitialFolder, "");
    // A cancel is an ordinary outcome and must not be reported as an error.
    EXPECT_TRUE(dialogs.messages.empty());
    // The dialogs are local to this test, so the global pointer may not outlive it.
    SetCurrentDialogs(nullptr);
}

TEST(FolderBrowser, AFailureIsShownAndChoosesNothing) {
    ThrowingDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    // The exception must not leave proFolderDlg_Open; the caller gets "", the same as after a
    // cancel.
    EXPECT_EQ(proFolderDlg_Open("t", nullptr, 0, 1, "/x"), "");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Error In [basFolderDlg]proFolderDlg_Open");
    // The exception's own text follows the error number on a second line.
    EXPECT_EQ(dialogs.messages[0].text, "Error No. 51\r\nno display");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Critical);
    SetCurrentDialogs(nullptr);
}

// An installed program lists the user's own image sets (where Tavo makes them) after its own.
TEST_F(OptionsTest, InstalledProgramAlsoListsTheUsersImageSets) {
    const fs::path bin = temp / "lib", data = temp / "data";
    fs::create_directories(bin);
    fs::create_directories(data / "hiyabo");
    // This marker file beside the program is what makes it count as installed.
    std::ofstream(bin / platform::kInstalledMarkName) << "installed\n";
    WriteOpf(bin / "kuma.opf", "くまさん");
    WriteOpf(data / "hiyabo/mine.opf", "じぶんの");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const OptionsFormState state = LoadOptionsForm(before, bin.string());
    ::unsetenv("XDG_DATA_HOME");
    // Compared without sorting, because the order of the two folders is part of the rule. Each
    // folder holds a single image set, so the order within a listing cannot affect the result.
    const std::vector<OpfFileEntry> expected = {{(bin / "kuma.opf").string(), "くまさん"},
                                                {(data / "hiyabo/mine.opf").string(), "じぶんの"}};
    EXPECT_EQ(state.OpfFiles, expected);
}
