// The uninstall command over real folders, with scripted answers, packs and uninstaller start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/TempDir.h"
#include "DesktopTestEnvironment.h"
#include "common/Dialogs.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/desktop/RegManupilate.h"
#include "hiyabo/uninstall/Uninstall.h"
#include "hiyabo/store/Rooms.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fridge of four rooms with a snack and an .osd file each, a shelf outside the
// fridge, an empty program folder and three associations. Run calls the real uninstall code on
// them, while questions, packing and the start of the uninstaller are replaced by recorders.
class UninstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, as it would otherwise wipe the associations made at the end of
        // this method.
        ResetAssociations();
        SetCurrentDialogs(&dialogs);
        for (int i = 0; i < 4; ++i) {
            const fs::path room = GetRoomDir(fridge.string(), i);
            fs::create_directories(room);
            std::ofstream(room / "snack.pac") << "snack " << i;
            std::ofstream(room / "snack.osd") << "40000\r\n";
        }
        fs::create_directories(shelf);
        std::ofstream(shelf / "shelf.pac") << "on the shelf";
        fs::create_directories(program);
        AssociateExtension("pac", TestDesktop().own, "おやつファイル", true);
        AssociateExtension("paz", TestDesktop().own, kPazDescription, true);
        // Written straight to the registry under another owner's name, so a test can see that only
        // the program's own entries are removed.
        RegWriteString(HKEY_CLASSES_ROOT, ".lzh", "", "Other.lzh");  // another archiver's
    }
    // The dialogs belong to the fixture and die with it, so the pointer must not stay installed.
    void TearDown() override { SetCurrentDialogs(nullptr); }

    // The start function records the program and its arguments in one flat list and reports
    // success, so nothing is really launched.
    UninstallOutcome Run(const PackRoomFunction& pack) {
        return UninstallHiyabo(fridge.string(), program.string(), pack,
                               [this](const std::string& p, const std::vector<std::string>& args) {
                                   started.push_back(p);
                                   started.insert(started.end(), args.begin(), args.end());
                                   return true;
                               });
    }

    // The folder must be declared before the paths, which are built from it. Members are destroyed
    // in reverse, so it also goes last.
    TempDir dir;
    fs::path fridge = dir / "oyatuload", shelf = dir / "shelf", program = dir / "bin";
    ScriptedDialogs dialogs;
    std::vector<std::string> started;
    std::vector<std::string> packed;
    // For tests in which no room may be packed: a call would show up in the packed list.
    PackRoomFunction unusedPack = [this](const std::string& d, const std::string&) {
        packed.push_back(d);
        return PackOutcome::Done;
    };
};

}  // namespace

// A single No ends the run with Kept. Rooms, association and both recorders are then checked for
// traces of any later step.
TEST_F(UninstallTest, NoAtTheFirstQuestionChangesNothing) {
    dialogs.answers = {IDNO};
    EXPECT_EQ(Run(unusedPack), UninstallOutcome::Kept);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, kUninstallQuestion);
    EXPECT_EQ(dialogs.messages[0].caption, "ヒヤボ");
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::None);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(fs::exists(fs::path(GetRoomDir(fridge.string(), i)) / "snack.pac"));
    EXPECT_EQ(GetHandlerExecutable("pac"), TestDesktop().own);
    EXPECT_TRUE(packed.empty());
    EXPECT_TRUE(started.empty());
}

TEST_F(UninstallTest, NoAtTheSecondQuestionDeletesTheRoomsAndLeavesTheShelf) {
    // Any file of this name will do, because the start function only records the call.
    std::ofstream(program / kUninstaller) << "MZ";
    dialogs.answers = {IDYES, IDNO};
    // Declining to pack does not stop the removal: the outcome is still Done and the rooms are
    // deleted unpacked.
    EXPECT_EQ(Run(unusedPack), UninstallOutcome::Done);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, kUninstallPackQuestion);
    EXPECT_EQ(dialogs.messages[1].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(packed.empty());
    // The fridge folder itself goes too, as nothing but the rooms was in it.
    EXPECT_FALSE(fs::exists(fridge));
    EXPECT_TRUE(fs::exists(shelf / "shelf.pac"));
    EXPECT_EQ(started, (std::vector<std::string>{(program / kUninstaller).string(), "/m"}));
    // Ours are given back, the other archiver's stays.
    EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, ".pac", ""), "");
    EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, ".paz", ""), "");
    EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, ".lzh", ""), "Other.lzh");
    EXPECT_FALSE(fs::exists(TestDesktop().data / "applications" / "hiyabo.desktop"));
}

TEST_F(UninstallTest, AFailedPackKeepsItsRoomWhileCancelledAndEmptyPacksLetTheirRoomsGo) {
    std::ofstream(program / kUninstaller) << "MZ";
    // One outcome for each room in order, so room 2 is the one that fails. Only Failed keeps the
    // files; Cancelled and Nothing let the room be deleted just as Done does.
    const PackOutcome outcomes[] = {PackOutcome::Done, PackOutcome::Cancelled, PackOutcome::Failed,
                                    PackOutcome::Nothing};
    std::vector<std::string> places;
    auto pack = [&](const std::string& d, const std::string& place) {
        packed.push_back(d);
        places.push_back(place);
        // The call was recorded just before, so the size less one is its index: 0 for the first
        // room. The array allows for four calls and no more.
        return outcomes[packed.size() - 1];
    };
    dialogs.answers = {IDYES, IDYES};
    EXPECT_EQ(Run(pack), UninstallOutcome::Done);
    EXPECT_EQ(places, (std::vector<std::string>{"冷蔵室", "野菜室", "チルドルーム", "冷凍室"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(packed[static_cast<std::size_t>(i)], GetRoomDir(fridge.string(), i));
    const fs::path failed = GetRoomDir(fridge.string(), 2);
    EXPECT_TRUE(fs::exists(failed / "snack.pac"));
    EXPECT_TRUE(fs::exists(failed / "snack.osd"));
    for (int i : {0, 1, 3}) EXPECT_FALSE(fs::exists(GetRoomDir(fridge.string(), i)));
    // Two questions and one notice. The uninstaller file exists here, so no message about it is
    // added.
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[2].text, std::string("チルドルーム") + kRoomKeptMessage + "\r\n" + failed.string());
    EXPECT_EQ(dialogs.messages[2].icon, MsgIcon::Exclamation);
}

// The rooms are deleted but the folder around them stays, because a file the program did not put
// there is still inside. No uninstaller is placed, so the third message reports that, and the
// outcome remains Done.
TEST_F(UninstallTest, AForeignFileKeepsTheFridgeFolderAndAMissingUninstallerIsReported) {
    std::ofstream(fridge / "memo.txt") << "mine";
    dialogs.answers = {IDYES, IDNO};
    EXPECT_EQ(Run(unusedPack), UninstallOutcome::Done);
    EXPECT_TRUE(fs::exists(fridge / "memo.txt"));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(fs::exists(GetRoomDir(fridge.string(), i)));
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[2].text, kUninstallerMissingMessage);
}
