// The options window: its controls, its folder browsers, OK and cancel, and its opening at the setup check.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/Dialogs.h"
#include "common/QtDialogs.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Reminders.h"
#include "hiyabo/ui/OptionsDialog.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/Cp932.h"
#include "platform/ProgramInfo.h"
#include "platform/WinePrefix.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Drives the options window through its real widgets, on a temporary folder tree, with message
// boxes and folder prompts taken over by ScriptedDialogs. Values flow from the global AppSettings
// into the controls at Form_Load(), and back into AppSettings and hiyabo.ini when OK succeeds,
// which is why tests compare both. Tests that need the window modal go through WithOpenDialog,
// which queues the user's actions before the opening call blocks. AppSettings, the current dialogs
// and the program info are shared by the whole process, so SetUp sets them again before each test.
class OptionsDialogTest : public ::testing::Test {
protected:
    // TestApplication() comes first because Qt widgets cannot be built without an application
    // object. The fridge folder is named in the settings but not created, so a test that presses
    // OK meets the missing-fridge question unless it makes the folder itself.
    void SetUp() override {
        TestApplication();
        fs::create_directories(bin);
        fs::create_directories(postPet);
        std::ofstream(postPet / "postpet20.exe") << "exe";
        // An image set made of nothing but its name: six characters take 12 bytes in CP932, and
        // NULs fill the rest up to 516. The resize must come before the write, which takes 516
        // bytes straight from the string's buffer.
        std::string name = platform::ToCp932("くまのセット");
        name.resize(516, '\0');
        std::ofstream(bin / "kuma.opf", std::ios::binary).write(name.data(), 516);
        platform::SetProgramInfoForTesting(bin.string(), "hiyabo");
        // Starts from default settings so that nothing an earlier test confirmed with OK carries
        // over. DuplicateOyatuRef stays at its default here, while DuplicateOyatuShelf is set to
        // true, so the two copy boxes open in different states.
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetDir = postPet.string();
        AppSettings.OyatuDir = (temp / "fridge").string();
        AppSettings.CurrentRoomNumber = 1;
        AppSettings.DuplicateOyatuShelf = true;
        AppSettings.OyatuPictureFile = (bin / "kuma.opf").string();
        SetCurrentDialogs(&dialogs);
    }
    // The current dialogs point at a member of this fixture, so the pointer has to be cleared
    // before the fixture is destroyed.
    void TearDown() override {
        SetCurrentDialogs(nullptr);
        platform::SetProgramInfoForTesting("", "");
    }
    // Reads the file from disk, not from memory, so a match proves that the settings were saved. A
    // missing file gives "", and a search in it then fails with an empty text in the message.
    std::string Ini() const {
        std::ifstream in(bin / "hiyabo.ini");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Runs `whileOpen` on the modal options window once it is shown by `open`.
    template <typename Open>
    auto WithOpenDialog(Open open, std::function<void(OyatuOptionForm&)> whileOpen) {
        // The zero timer cannot fire until an event loop runs, and that is the one `open` starts
        // for the modal window. It must therefore be queued before `open`, which returns only once
        // the window is closed. For the same reason `whileOpen` has to end by closing the form.
        QTimer::singleShot(0, [whileOpen] {
            QWidget* modal = QApplication::activeModalWidget();
            // The cast gives null both for another kind of window and for no modal window at all,
            // so both cases reach the failure below.
            if (auto* form = qobject_cast<OyatuOptionForm*>(modal)) return whileOpen(*form);
            ADD_FAILURE() << "the options window is not the modal window";
            if (modal) modal->close();  // never leave the test waiting on a window nobody closes
        });
        return open();
    }

    // Must stay the first member: the paths below are built from it, and members are initialized
    // in order of declaration.
    TempDir temp{"optionsform"};
    fs::path bin = temp / "bin";
    fs::path postPet = temp / "PostPet";
    ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(OptionsDialogTest, ControlsCaptionsAndOpeningValues) {
    OyatuOptionForm form;
    // Fills the controls from AppSettings without showing the window, so its contents can be
    // checked with no event loop running.
    form.Form_Load();
    EXPECT_EQ(form.windowTitle(), "オプションの設定");
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    struct Caption {
        const char* name;
        const char* text;
    };
    // findChild matches both the object name and the widget type, so a renamed control or one of
    // another class gives null. The ASSERT then ends the test before the pointer is used.
    for (Caption c : {Caption{"Frame1", "ディレクトリの設定"}, Caption{"Frame2", "コピーオプションの設定"},
                      Caption{"Frame3", "長文おやつつくーるの設定"}}) {
        auto* frame = form.findChild<QGroupBox*>(c.name);
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_EQ(frame->title(), c.text);
    }
    for (Caption c : {Caption{"Label1", "PostPetのインストールされているディレクトリ"},
                      Caption{"Label2", "おやつの冷蔵庫用のディレクトリ"}, Caption{"Label3", "利用するおやつ画像ファイル"}}) {
        auto* label = form.findChild<QLabel*>(c.name);
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_EQ(label->text(), c.text);
    }
    // QAbstractButton is the common base of push buttons and check boxes, so one loop covers both
    // kinds.
    for (Caption c : {Caption{"CommandPostPetDirBrouse", "参照"}, Caption{"CommandOyatuDirBrouse", "参照"},
                      Caption{"CheckCopyFromRef", "おやつを冷蔵庫から出すときに、移動ではなくコピーする"},
                      Caption{"CheckCopyFromShelf", "おやつを冷蔵庫にしまうときに、移動ではなくコピーする"},
                      Caption{"CheckAutoExtractOyatu", "おやつを含むアーカイブは、常に自動処理する"},
                      Caption{"CommandOK", "OK"}, Caption{"CommandCancel", "ｷｬﾝｾﾙ"}}) {
        auto* button = form.findChild<QAbstractButton*>(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), c.text);
    }
    // The form's public members and its named children have to be the same widgets, since the
    // tests reach them both ways.
    EXPECT_EQ(form.findChild<QLineEdit*>("PostPetDirText"), form.PostPetDirText);
    EXPECT_EQ(form.findChild<QLineEdit*>("OyatuDirText"), form.OyatuDirText);
    EXPECT_EQ(form.findChild<QComboBox*>("OpfFileList"), form.OpfFileList);
    EXPECT_FALSE(form.OpfFileList->isEditable());
    EXPECT_TRUE(form.CommandOK->isDefault());

    EXPECT_EQ(form.PostPetDirText->text().toStdString(), postPet.string());
    EXPECT_EQ(form.OyatuDirText->text().toStdString(), (temp / "fridge").string());
    EXPECT_TRUE(form.CheckCopyFromRef->isChecked());  // DuplicateOyatuRef false: taking out copies
    // The box shows the opposite of the setting: SetUp made DuplicateOyatuShelf true, so it opens
    // clear.
    EXPECT_FALSE(form.CheckCopyFromShelf->isChecked());
    EXPECT_FALSE(form.CheckAutoExtractOyatu->isChecked());
    // The only image set beside the program is kuma.opf, and its path equals OyatuPictureFile, so
    // entry 0 is also the selected one.
    ASSERT_EQ(form.OpfFileList->count(), 1);
    EXPECT_EQ(form.OpfFileList->itemText(0), "くまのセット");
    EXPECT_EQ(form.OpfFileList->currentIndex(), 0);
    // Opened from the menu nothing was looked for: no row of found PostPets.
    EXPECT_TRUE(form.Label4->isHidden());
    // isHidden() is used because this form is never shown: isVisible() would be false for every
    // control, while isHidden() is true just for those hidden on purpose.
    EXPECT_TRUE(form.FoundPostPetCombo->isHidden());

    // Pictures are saved only when the variable names a folder; when it is unset, qgetenv gives an
    // empty array and the step is skipped.
    if (QByteArray out = qgetenv("HIYABO_SCREENSHOT_DIR"); !out.isEmpty())
        form.grab().save(QString::fromUtf8(out) + "/oyatu_option.png");
}

TEST_F(OptionsDialogTest, BrowsersOpenOnTheSettingsAndReplaceTheTextOnlyWhenChosen) {
    OyatuOptionForm form;
    form.Form_Load();
    // The typed paths differ from the settings, so the checks below can tell which of the two the
    // browser was opened on.
    form.PostPetDirText->setText("/typed/postpet");
    form.OyatuDirText->setText("/typed/fridge");
    // Answers are used up in order, one for each click: a cancel and then a choice for the first
    // button, and the same for the second.
    dialogs.folderAnswers = {"", "/chosen/postpet", "", "/chosen/fridge"};
    struct Case {
        QPushButton* button;
        QLineEdit* text;
        const char* title;
        std::string initial;
        const char* afterCancel;
        const char* afterChoice;
    };
    const Case cases[] = {
        {form.CommandPostPetDirBrouse, form.PostPetDirText, "ポストペットのインストールされているディレクトリの選択",
         AppSettings.PostPetDir, "/typed/postpet", "/chosen/postpet"},
        {form.CommandOyatuDirBrouse, form.OyatuDirText, "おやつファイルを保存するディレクトリの選択",
         AppSettings.OyatuDir, "/typed/fridge", "/chosen/fridge"},
    };
    for (const Case& c : cases) {
        // Both buttons add to the same request list, so each case looks at its own two entries: 0
        // and 1 for the first, 2 and 3 for the second.
        const std::size_t first = dialogs.folderRequests.size();
        c.button->click();
        EXPECT_EQ(c.text->text(), c.afterCancel);
        c.button->click();
        EXPECT_EQ(c.text->text(), c.afterChoice);
        ASSERT_EQ(dialogs.folderRequests.size(), first + 2);
        // The cancelled request and the accepted one must be alike; the choice made in the first
        // may not change what the second asks for.
        for (std::size_t i = first; i < first + 2; ++i) {
            const FolderRequest& r = dialogs.folderRequests[i];
            EXPECT_EQ(r.Title, c.title);
            // The form is converted to QWidget* before void* because a void pointer keeps only an
            // address, and the address of a base part can differ from that of the whole object.
            EXPECT_EQ(r.Owner, static_cast<void*>(static_cast<QWidget*>(&form)));
            EXPECT_EQ(r.Root, 0);
            EXPECT_EQ(r.Flags, 1);
            EXPECT_EQ(r.InitialFolder, c.initial);  // the setting, not the typed text
        }
    }
}

TEST_F(OptionsDialogTest, FailedOkKeepsTheDialogOpenAndTheSettingsUnsaved) {
    OyatuOptionForm form;
    form.Form_Load();
    // Shown without being modal, so the click below returns straight to the test and the window's
    // visibility can be checked afterwards.
    form.show();
    const HiyaboSettings before = AppSettings;
    form.PostPetDirText->setText(QString::fromStdString((temp / "nopostpet").string()));
    form.CommandOK->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.PostPetDirText->text().toStdString(), (temp / "nopostpet").string());
    // The fridge is missing too, yet there is one message: the check for the program fails first
    // and ends the OK command.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "ポストペットプログラムが見当たりません");
    EXPECT_EQ(AppSettings, before);
    EXPECT_FALSE(fs::exists(bin / "hiyabo.ini"));
}

// The reminders' box opens off, and OK keeps the choice in its own section, at once, for a check without a window.
TEST_F(OptionsDialogTest, RemindersBoxIsOffAndOkSavesItInItsOwnSection) {
    // SetUp does not reset this global, so the test clears it at its start and again at its end.
    Reminders = {};
    // With the fridge folder in place, OK has no question to ask about it.
    fs::create_directories(temp / "fridge");
    const bool confirmed = WithOpenDialog([] { return ShowOptionsDialog(nullptr, false); },
                                          [&](OyatuOptionForm& form) {
                                              EXPECT_EQ(form.CheckRemindSpoiling->text(), "期限が近いおやつを通知する");
                                              EXPECT_EQ(form.CheckRemindSpoiling->objectName(), "CheckRemindSpoiling");
                                              EXPECT_FALSE(form.CheckRemindSpoiling->isChecked());
                                              form.CheckRemindSpoiling->setChecked(true);
                                              if (QByteArray out = qgetenv("HIYABO_SCREENSHOT_DIR"); !out.isEmpty())
                                                  form.grab().save(QString::fromUtf8(out) + "/oyatu_option_remind.png");
                                              form.CommandOK->click();
                                          });
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(Reminders.Enabled);
    const std::string ini = Ini();
    // Matching the header and the line as one string demands that Enabled comes directly below its
    // section header.
    EXPECT_NE(ini.find("[Reminders]\nEnabled=True\n"), std::string::npos) << ini;
    // Also fails when [hiyabo] is absent, because find() then gives npos, the largest value.
    EXPECT_LT(ini.find("[hiyabo]"), ini.find("[Reminders]"));
    // Clearing the choice in memory first proves that the value read back comes from the file.
    Reminders = {};
    LoadReminderChoices();
    EXPECT_TRUE(Reminders.Enabled);
    Reminders = {};
}

TEST_F(OptionsDialogTest, SetupCheckOpensItWithoutCancelAndOkMakesTheFridge) {
    AppSettings.DuplicateOyatuShelf = false;  // storing copies: its box opens ticked
    // Starts as the value the test rejects, so a callback that never ran cannot pass for a hidden
    // Cancel button.
    bool cancelShown = true;
    const bool confirmed = WithOpenDialog([] { return ShowOptionsDialog(nullptr, true); },
                                          [&](OyatuOptionForm& form) {
                                              cancelShown = form.CommandCancel->isVisible();
                                              EXPECT_TRUE(form.CommandOK->isVisible());
                                              EXPECT_TRUE(form.CheckCopyFromShelf->isChecked());
                                              form.CheckCopyFromShelf->setChecked(false);
                                              // Both copy boxes open ticked in this test. Clearing
                                              // them must store True for both settings, as the ini
                                              // checks below expect.
                                              form.CheckCopyFromRef->setChecked(false);
                                              form.CommandOK->click();
                                          });
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(cancelShown);
    ASSERT_EQ(dialogs.messages.size(), 1u);  // the question about the missing fridge, answered Yes
    // The rooms are numbered from 0, so a complete fridge holds Room0 to Room3.
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(fs::is_directory(temp / "fridge" / ("Room" + std::to_string(r))));
    const std::string ini = Ini();
    EXPECT_NE(ini.find("DuplicateOyatuShelf=True"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DuplicateOyatuRef=True"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PostPetExe=" + (postPet / "postpet20.exe").string()), std::string::npos) << ini;
    // The room folder is built from the fridge path and CurrentRoomNumber, which SetUp left at 1.
    EXPECT_NE(ini.find("CurrentRoomDir=" + (temp / "fridge/Room1").string()), std::string::npos) << ini;
    EXPECT_NE(ini.find("OyatuPictureFile=" + (bin / "kuma.opf").string()), std::string::npos) << ini;
    EXPECT_EQ(AppSettings.PostPetOyatuDir, (postPet / "おやつ").string());
}

TEST_F(OptionsDialogTest, FirstStartOffersThePostPetsFoundAndOkTakesTheChosenOne) {
    // Makes a program folder inside a prefix on disk and returns the record that describes it. The
    // file has to exist because OK looks for the program in the chosen folder.
    auto install = [&](const std::string& prefix, const std::string& folder) {
        const fs::path dir = temp / prefix / "drive_c" / folder;
        fs::create_directories(dir);
        std::ofstream(dir / "postpet20.exe") << "MZ";
        return PostPetInstall{(temp / prefix).string(), "Wine", dir.string(), "postpet20.exe"};
    };
    std::vector<PostPetInstall> found = {install("wine", "Program Files (x86)/So-net/PostPet for Windows ver. 2.0"),
                                         install("bottle", "Program Files/PostPet")};
    found[1].Keeper = "Bottles";
    AppSettings.PostPetDir = found[0].Dir;  // the setup check's choice: the first one found

    // The height without the row of found PostPets, measured on a form of its own as the baseline
    // for the growth check below.
    int plainHeight = 0;
    {
        OyatuOptionForm plain;
        plain.Form_Load();
        plainHeight = plain.height();
    }
    const bool confirmed = WithOpenDialog(
        [&] { return ShowOptionsDialog(nullptr, true, found); },
        [&](OyatuOptionForm& form) {
            EXPECT_EQ(form.findChild<QLabel*>("Label4"), form.Label4);
            EXPECT_EQ(form.findChild<QComboBox*>("FoundPostPetCombo"), form.FoundPostPetCombo);
            EXPECT_TRUE(form.Label4->isVisible());
            EXPECT_EQ(form.Label4->text(), "見つかったPostPet");
            ASSERT_TRUE(form.FoundPostPetCombo->isVisible());
            EXPECT_FALSE(form.FoundPostPetCombo->isEditable());
            ASSERT_EQ(form.FoundPostPetCombo->count(), 2);
            // The captions depend on the home folder, so the expected texts are made with the home
            // of the current process.
            const std::string home = platform::WineEnvironment::FromProcess().home;
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(form.FoundPostPetCombo->itemText(i).toStdString(),
                          PostPetInstallPlace(found[static_cast<std::size_t>(i)], home));
            // The settings hold the first install's folder, so the list opens with that entry
            // chosen.
            EXPECT_EQ(form.FoundPostPetCombo->currentIndex(), 0);
            EXPECT_EQ(form.FoundPostPetCombo->toolTip(), form.FoundPostPetCombo->itemText(0));
            EXPECT_EQ(form.PostPetDirText->text().toStdString(), found[0].Dir);
            // The row pushes the rest down: nothing overlaps, and the dialog grows by the row.
            EXPECT_LE(form.FoundPostPetCombo->geometry().bottom(), form.Label2->geometry().top());
            EXPECT_LE(form.Frame1->geometry().bottom(), form.Frame2->geometry().top());
            EXPECT_LE(form.Frame3->geometry().bottom(), form.CommandOK->geometry().top());
            EXPECT_LE(form.CommandOK->geometry().bottom(), form.height());
            EXPECT_GT(form.height(), plainHeight);
            if (QByteArray out = qgetenv("HIYABO_SCREENSHOT_DIR"); !out.isEmpty())
                form.grab().save(QString::fromUtf8(out) + "/oyatu_option_found.png");

            // Typing another folder leaves the list without a choice; choosing from it fills the text box.
            form.PostPetDirText->setText("/typed");
            // setText() does not emit textEdited, which Qt reserves for edits by the user, so the
            // test emits it to reach the form's handler.
            emit form.PostPetDirText->textEdited("/typed");
            EXPECT_EQ(form.FoundPostPetCombo->currentIndex(), -1);
            form.FoundPostPetCombo->setCurrentIndex(1);
            // Likewise, setCurrentIndex() alone does not emit activated, the signal for a choice
            // made by the user.
            emit form.FoundPostPetCombo->activated(1);
            EXPECT_EQ(form.PostPetDirText->text().toStdString(), found[1].Dir);
            form.CommandOK->click();
        });
    EXPECT_TRUE(confirmed);
    // The second install must win over the one the settings held at opening, and the program and
    // shelf paths must follow it.
    EXPECT_EQ(AppSettings.PostPetDir, found[1].Dir);
    EXPECT_EQ(AppSettings.PostPetExe, found[1].Dir + "/postpet20.exe");
    EXPECT_EQ(AppSettings.PostPetOyatuDir, found[1].Dir + "/おやつ");
    EXPECT_NE(Ini().find("PostPetExe=" + found[1].Dir + "/postpet20.exe"), std::string::npos) << Ini();
}

TEST_F(OptionsDialogTest, CancelAndCloseChangeNothing) {
    const HiyaboSettings before = AppSettings;
    using Close = std::function<void(OyatuOptionForm&)>;
    // Two ways out: Cancel after a text was changed, and closing the window itself. Both have to
    // make ShowOptionsDialog return false.
    for (const Close& close : {Close([](OyatuOptionForm& f) {
                                   EXPECT_TRUE(f.CommandCancel->isVisible());
                                   f.OyatuDirText->setText("/elsewhere");
                                   f.CommandCancel->click();
                               }),
                               Close([](OyatuOptionForm& f) { f.close(); })}) {
        EXPECT_FALSE(WithOpenDialog([] { return ShowOptionsDialog(nullptr, false); }, close));
        EXPECT_EQ(AppSettings, before);
    }
    EXPECT_TRUE(dialogs.messages.empty());
    // No file at all may appear, since SetUp starts without one and only a successful OK writes
    // it.
    EXPECT_FALSE(fs::exists(bin / "hiyabo.ini"));
}

TEST_F(OptionsDialogTest, MenuEntryOpensItAndRereadsTheLists) {
    EXPECT_TRUE(OptionsDialogAvailable());
    OyatuloadForm main;
    ASSERT_TRUE(main.mnuSettingOption->isEnabled());
    fs::create_directories(temp / "fridge/Room1");
    // Written after the main form was built, so the form can know of it only by reading the folder
    // again. Its content is no valid snack, but it still counts as an entry.
    std::ofstream(temp / "fridge/Room1/new.pac") << "not a snack yet";
    AppSettings.CurrentRoomDir = (temp / "fridge/Room1").string();
    WithOpenDialog([&] { main.mnuSettingOption->trigger(); return 0; },
                   [](OyatuOptionForm& f) { f.CommandCancel->click(); });
    // The options were cancelled, so the lists are read again whichever way the window closes.
    EXPECT_EQ(main.RefList.Count, 1);
}

TEST_F(OptionsDialogTest, QtFolderBrowserOpensOnTheInitialFolderAndReturnsTheChoice) {
    QtDialogs qt;
    fs::create_directories(temp / "start");
    // Symbolic links are resolved first because the paths are compared as text below; a temporary
    // folder reached through a link could otherwise differ in spelling.
    const std::string start = fs::canonical(temp / "start").string();
    struct Case {
        bool accept;
        std::string expected;
    };
    // Accepting without picking anything returns the folder the browser opened on; rejecting
    // returns "".
    for (const Case& c : {Case{true, start}, Case{false, ""}}) {
        std::string title, shownFolder;
        // The captured locals outlive the callback, because BrowseForFolder blocks until the
        // dialog is closed. Title and folder are copied out here, while the dialog still exists.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no folder browser";
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                return;
            }
            title = dialog->windowTitle().toStdString();
            shownFolder = dialog->directory().absolutePath().toStdString();
            QDialog* asDialog = dialog;  // accept() is public on QDialog and reaches the file dialog's own
            c.accept ? asDialog->accept() : asDialog->reject();
        });
        EXPECT_EQ(qt.BrowseForFolder(FolderRequest{"おやつファイルを保存するディレクトリの選択", nullptr, 0, 1, start}),
                  c.expected);
        EXPECT_EQ(title, "おやつファイルを保存するディレクトリの選択");
        EXPECT_EQ(shownFolder, start);
    }
}
