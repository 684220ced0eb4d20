// One command at a time: while a command of the main window runs, every other way in is refused, and a
// command that changes the shelf stops once PostPet starts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/snacks/OyatuListBox.h"
#include "hiyabo/store/LongWork.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/Transfer.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/ProgramInfo.h"
#include "platform/WindowList.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
}

// A shelf of six snacks and a note, rooms 0 and 1 with six snacks each; the main window loaded on room 0.
class OneCommand : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        fs::create_directories(root / "shelf");
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "fridge").string();
        AppSettings.CurrentRoomNumber = 0;
        AppSettings.CurrentRoomDir = GetRoomDir(0);
        for (int room = 0; room < 2; ++room) {
            fs::create_directories(GetRoomDir(room));
            for (int i = 0; i < 6; ++i) Snack(fs::path(GetRoomDir(room)) / Name("r" + std::to_string(room), i));
        }
        for (int i = 0; i < 6; ++i) Snack(root / "shelf" / Name("s", i));
        std::ofstream(root / "shelf" / "note.txt") << "mine";
        ListChoices = OyatuListChoices{};
        PostPetRunning = false;
        platform::SetWindowListProvider([this] { return std::optional<platform::WindowList>(windows); });
        SetCurrentDialogs(&dialogs);
        form = std::make_unique<OyatuloadForm>();
        form->Form_Load();
        form->TimerForCheckExecutionOfPostPet->stop();  // the test ticks the monitor itself
    }
    void TearDown() override {
        form.reset();
        SetCurrentDialogs(nullptr);
        platform::SetWindowListProvider({});
        PostPetRunning = false;
        ListChoices = OyatuListChoices{};
    }
    static std::string Name(const std::string& prefix, int i) { return prefix + "_" + std::to_string(i) + ".pac"; }
    static void Snack(const fs::path& p) {
        ASSERT_EQ(WriteSnackFile(p.string(), "title " + p.filename().string(), OyatuHeader{}, 0), "");
    }
    static void Select(QListWidget* box, std::initializer_list<int> rows) {
        box->clearSelection();
        for (int row : rows) box->item(row)->setSelected(true);
    }
    // PostPet's window appears on the desktop and the monitor ticks, as its timer does in every window's loop.
    void StartPostPet() {
        windows = {{"postpet20.exe", "postpet20.exe", "PostPet"}};
        QMetaObject::invokeMethod(form.get(), "TimerForCheckExecutionOfPostPet_Timer");
    }

    TempDir temp{"one-command"};
    fs::path root = temp.path();
    ScriptedDialogs dialogs;
    platform::WindowList windows;
    std::unique_ptr<OyatuloadForm> form;
};

}  // namespace

// A user acts at every point of a discard, in every way the window offers; nothing but the discard happens.
TEST_F(OneCommand, EveryOtherWayInIsRefusedWhileACommandRuns) {
    const auto room1 = Contents(GetRoomDir(1));
    const auto shelf = Contents(root / "shelf");
    const auto sortBefore = ListChoices.Sort;
    auto* header = static_cast<OyatuListBox*>(form->OyatuListBoxRef)->Header();
    Select(form->OyatuListBoxRef, {1, 3, 4});
    std::vector<std::string> chosen;
    for (int row : {1, 3, 4}) chosen.push_back(form->RefList.Entries[static_cast<std::size_t>(row)].FileName);
    form->show();
    Select(form->OyatuListBoxShelf, {0, 1});

    int injected = 0;
    dialogs.onProgressStep = [&](const ScriptedDialogs::ProgressStep&) {
        ++injected;
        if (const char* shots = std::getenv("HIYABO_SHOTS"); injected == 1 && shots != nullptr && *shots != '\0')
            form->grab().save(QString(shots) + "/main-window-during-a-command.png");
        EXPECT_TRUE(form->CommandRunning());
        EXPECT_FALSE(form->menuBar()->isEnabled());
        EXPECT_FALSE(form->OyatuListBoxRef->isEnabled());
        EXPECT_FALSE(form->CommandOutShelf->isEnabled());
        form->mnuRefRoom[1]->trigger();                 // the room menu
        emit header->sectionClicked(0);                 // a header click that re-sorts the list being discarded
        form->CommandOutShelf->click();                 // a button
        form->mnuDeleteAllShelf->trigger();             // a menu entry
        form->mnuSettingOption->trigger();
        emit form->OyatuListBoxShelf->itemDoubleClicked(form->OyatuListBoxShelf->item(0));
        EXPECT_FALSE(form->DropFiles({(root / "shelf" / "s_0.pac").string()}));  // a drop
        form->close();                                  // the close box
        EXPECT_TRUE(form->isVisible());
    };
    form->CommandDiscardRef->click();
    dialogs.onProgressStep = nullptr;

    EXPECT_EQ(injected, 3);
    EXPECT_EQ(AppSettings.CurrentRoomNumber, 0);
    EXPECT_EQ(AppSettings.CurrentRoomDir, GetRoomDir(0));
    EXPECT_EQ(ListChoices.Sort.Key, sortBefore.Key);
    EXPECT_EQ(ListChoices.Sort.Descending, sortBefore.Descending);
    for (int i = 0; i < 6; ++i) {
        const std::string name = Name("r0", i);
        const bool discarded = std::find(chosen.begin(), chosen.end(), name) != chosen.end();
        EXPECT_EQ(fs::exists(fs::path(GetRoomDir(0)) / name), !discarded) << name;
    }
    EXPECT_EQ(Contents(GetRoomDir(1)), room1);
    EXPECT_EQ(Contents(root / "shelf"), shelf);
    // Only the discard's own question was asked; no options window, no second question.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.folderRequests.empty());
    EXPECT_TRUE(dialogs.modalWindows.empty());

    // The close asked for during the work happens once it is done, and the window is usable again before.
    EXPECT_FALSE(form->CommandRunning());
    EXPECT_TRUE(form->menuBar()->isEnabled());
    EXPECT_TRUE(form->OyatuListBoxRef->isEnabled());
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

// The same holds while a question, an information window or a final message waits for the user.
TEST_F(OneCommand, NothingStartsWhileACommandsWindowWaits) {
    const auto before = Contents(GetRoomDir(0));
    int tries = 0;
    const auto tryOthers = [&] {
        ++tries;
        form->mnuRefRoom[2]->trigger();
        form->mnuDeleteAllRef->trigger();
        form->mnuPackRef->trigger();
    };
    dialogs.whileMessageOpen = [&](const MessageRequest&) { tryOthers(); };
    dialogs.whileInfoWindowOpen = [&](const OyatuInfoRequest&) { tryOthers(); };
    Select(form->OyatuListBoxRef, {0});
    form->CommandInfoRef->click();          // an information window
    dialogs.answers = {IDNO};
    form->CommandDiscardRef->click();        // a question, answered No
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(AppSettings.CurrentRoomNumber, 0);
    EXPECT_EQ(Contents(GetRoomDir(0)), before);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

// A drop is finished at once; its intake starts from the event loop, as a command of its own.
TEST_F(OneCommand, ADropRunsItsIntakeAfterTheDropAndHoldsOffOthers) {
    fs::create_directories(root / "desk");
    Snack(root / "desk" / "gift.pac");
    ASSERT_TRUE(form->DropFiles({(root / "desk" / "gift.pac").string()}));
    EXPECT_FALSE(fs::exists(fs::path(GetRoomDir(0)) / "gift.pac"));  // not yet: the drop returned first
    EXPECT_TRUE(form->CommandRunning());
    EXPECT_FALSE(form->DropFiles({(root / "desk" / "gift.pac").string()}));
    form->mnuRefRoom[1]->trigger();
    EXPECT_EQ(AppSettings.CurrentRoomNumber, 0);
    QApplication::processEvents();
    EXPECT_TRUE(fs::exists(fs::path(GetRoomDir(0)) / "gift.pac"));
    EXPECT_FALSE(form->CommandRunning());
}

// A reminder's 「冷蔵庫にしまう」 answered while a drop's intake runs waits for its end, then stores exactly the
// snacks it named; one answered while the window is about to close goes with the window.
TEST_F(OneCommand, AReminderStoreDuringACommandWaitsForItsEnd) {
    fs::create_directories(root / "desk");
    Snack(root / "desk" / "gift.pac");
    ASSERT_TRUE(form->DropFiles({(root / "desk" / "gift.pac").string()}));
    EXPECT_FALSE(form->StoreRemindedOyatu({Name("s", 1), Name("s", 4)}));
    EXPECT_TRUE(fs::exists(root / "shelf" / Name("s", 1)));
    QApplication::processEvents();  // the intake, then the store that waited
    QApplication::processEvents();
    EXPECT_FALSE(form->CommandRunning());
    EXPECT_TRUE(fs::exists(fs::path(GetRoomDir(0)) / "gift.pac"));
    for (int i = 0; i < 6; ++i) {
        const bool named = i == 1 || i == 4;
        EXPECT_EQ(fs::exists(fs::path(GetRoomDir(0)) / Name("s", i)), named) << i;
        EXPECT_EQ(fs::exists(root / "shelf" / Name("s", i)), !named) << i;
    }

    ASSERT_TRUE(form->DropFiles({(root / "shelf" / Name("s", 0)).string()}));
    EXPECT_FALSE(form->StoreRemindedOyatu({Name("s", 2)}));
    form->close();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fs::exists(root / "shelf" / Name("s", 2)));
}

// PostPet starts part way through a store of four snacks: the snacks already copied are in the fridge and
// still on the shelf, the others untouched, and the user is told why the work stopped.
TEST_F(OneCommand, AStoreThatSeesPostPetStartKeepsTheShelfAsItWas) {
    const auto shelf = Contents(root / "shelf");
    Select(form->OyatuListBoxShelf, {0, 1, 2, 3});
    dialogs.onProgressStep = [&](const ScriptedDialogs::ProgressStep& step) {
        if (step.done == 2) StartPostPet();
    };
    form->CommandOutShelf->click();
    EXPECT_TRUE(PostPetRunning);
    EXPECT_EQ(Contents(root / "shelf"), shelf);
    int inFridge = 0;
    for (int i = 0; i < 4; ++i) inFridge += fs::exists(fs::path(GetRoomDir(0)) / Name("s", i)) ? 1 : 0;
    EXPECT_EQ(inFridge, 2);
    ASSERT_FALSE(dialogs.messages.empty());
    const MessageRequest& last = dialogs.messages.back();
    EXPECT_EQ(last.text.rfind(kStoppedForPostPetText, 0), 0u) << last.text;
    EXPECT_NE(last.text.find("4個のうち2個"), std::string::npos) << last.text;
    EXPECT_EQ(dialogs.progressOpenAtMessage.back(), 0);  // the progress window went before the report
    // The monitor has greyed the shelf's controls; the window's own hold is over.
    EXPECT_FALSE(form->CommandRunning());
    EXPECT_FALSE(form->CommandOutShelf->isEnabled());
}

// PostPet starts part way through a take-out: nothing reaches the shelf.
TEST_F(OneCommand, ATakeOutThatSeesPostPetStartLeavesTheShelfAlone) {
    const auto shelf = Contents(root / "shelf");
    const auto room = Contents(GetRoomDir(0));
    Select(form->OyatuListBoxRef, {0, 1, 2});
    dialogs.onProgressStep = [&](const ScriptedDialogs::ProgressStep& step) {
        if (step.done == 1) StartPostPet();
    };
    form->CommandOutRef->click();
    EXPECT_EQ(Contents(root / "shelf"), shelf);
    EXPECT_EQ(Contents(GetRoomDir(0)), room);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().text.rfind(kStoppedForPostPetText, 0), 0u) << dialogs.messages.back().text;
}

// PostPet is seen only at the batch's last step, when every copy is staged: the store's copies go in and its
// sources stay; the take-out's copies never reach the shelf.
TEST_F(OneCommand, ABatchThatSeesPostPetAtItsLastStepLeavesTheShelfToo) {
    const auto shelf = Contents(root / "shelf");
    dialogs.onProgressStep = [&](const ScriptedDialogs::ProgressStep& step) {
        if (step.text == kFinishingProgressText) StartPostPet();
    };
    Select(form->OyatuListBoxShelf, {0, 1, 2});
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < 3; ++i) stored.push_back(form->ShelfList.Entries[i].FileName);
    form->CommandOutShelf->click();
    EXPECT_EQ(Contents(root / "shelf"), shelf);
    for (const std::string& name : stored) EXPECT_TRUE(fs::exists(fs::path(GetRoomDir(0)) / name)) << name;
    EXPECT_EQ(dialogs.messages.back().text.rfind(kStoppedForPostPetText, 0), 0u) << dialogs.messages.back().text;

    windows.clear();
    QMetaObject::invokeMethod(form.get(), "TimerForCheckExecutionOfPostPet_Timer");  // PostPet ends
    ASSERT_FALSE(PostPetRunning);
    const auto room = Contents(GetRoomDir(0));
    Select(form->OyatuListBoxRef, {0, 1});
    const std::string first = form->RefList.Entries[0].FileName;
    form->CommandOutRef->click();
    EXPECT_EQ(Contents(root / "shelf"), shelf);
    EXPECT_EQ(Contents(GetRoomDir(0)), room);
    const std::string& report = dialogs.messages.back().text;
    EXPECT_EQ(report.rfind(kStoppedForPostPetText, 0), 0u) << report;
    // Their information windows said they were taken out; the report says they were not.
    EXPECT_NE(report.find("「" + first + "」"), std::string::npos) << report;
    EXPECT_NE(report.find(kNotTakenOutForPostPetText), std::string::npos) << report;
}

// An unpack's old files are removed after its command; one that could not be removed is said at the
// monitor's next tick between commands, as a command of its own, and only once.
TEST_F(OneCommand, OldFilesAnUnpackCouldNotRemoveAreSaidAtTheNextTickAsACommand) {
    // The LHA library of the build.
    platform::SetProgramInfoForTesting(HIYABO_BIN_DIR_DEFAULT, "hiyabo");
    ResetArchiverLibrariesForTesting();
    const fs::path pack = root / "room1.paz";
    dialogs.answers = {IDOK};  // the pack's opening notice
    dialogs.fileAnswers = {pack.string()};
    ASSERT_EQ(PackOyatu(GetRoomDir(1), "冷蔵庫", nullptr), PackOutcome::Done);
    SetPackFaultForTesting([](const std::string& step, const std::string& path) {
        return step == "remove" && fs::path(path).filename() == "r0_2.pac";
    });
    dialogs.answers = {IDYES};
    dialogs.fileAnswers = {pack.string()};
    form->mnuUnpackRef->trigger();
    SetPackFaultForTesting({});
    FinishOldFileRemovals();
    ASSERT_EQ(form->RefList.Entries.size(), 6u);  // the list shows the unpacked snacks at once
    for (const auto& entry : form->RefList.Entries) EXPECT_EQ(entry.FileName.rfind("r1_", 0), 0u) << entry.FileName;

    dialogs.messages.clear();
    bool asACommand = false;
    dialogs.whileMessageOpen = [&](const MessageRequest&) { asACommand = form->CommandRunning(); };
    QMetaObject::invokeMethod(form.get(), "TimerForCheckExecutionOfPostPet_Timer");
    QMetaObject::invokeMethod(form.get(), "TimerForCheckExecutionOfPostPet_Timer");
    dialogs.whileMessageOpen = nullptr;
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "真空パックを冷蔵庫に解凍しましたが、次の古いファイルを削除できませんでした\r\n" +
                                            (fs::path(GetRoomDir(0)) / "r0_2.pac").string());
    EXPECT_TRUE(asACommand);
    EXPECT_FALSE(form->CommandRunning());
    ResetArchiverLibrariesForTesting();
    platform::SetProgramInfoForTesting("", "");
}
