// The open and save dialogs: the requests their callers make, and the Qt dialogs answered by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "common/Dialogs.h"
#include "common/QtDialogs.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

// Installs the recorder for one test and takes it out again before the member is destroyed.
class ScriptedSeam : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentDialogs(&scripted); }
    void TearDown() override { SetCurrentDialogs(nullptr); }
    ScriptedDialogs scripted;
};

// One caller's arguments and the request they should turn into. The filter is a std::string, as it
// has zero characters inside that would cut a plain C string short.
struct CallerCase {
    const char* caller;
    FileDialogKind kind;
    std::string filter;
    const char* initialDirectory;
    const char* title;
    const char* expectedDescription;
    const char* expectedPattern;
    const char* expectedTitle;
};

TEST_F(ScriptedSeam, EachCallersRequestIsRecordedWithItsFilterDirectoryAndTitle) {
    // The owner is only passed along and compared by address, so any object will do.
    int owner = 0;
    // A filter is a description, a zero character and a pattern. The cases end it with two zeros,
    // with none, or leave out the pattern altogether, which then comes out empty. An empty title
    // is replaced by a default that differs for open and save.
    const CallerCase cases[] = {
        {"maker", FileDialogKind::Save, "おやつファイル\0*.pac\0\0"s, ".", "保存するおやつファイル名の選択",
         "おやつファイル", "*.pac", "保存するおやつファイル名の選択"},
        {"pack", FileDialogKind::Save, "真空パックファイル\0*.paz\0\0"s, ".", "作製する真空パックファイルの選択",
         "真空パックファイル", "*.paz", "作製する真空パックファイルの選択"},
        {"unpack", FileDialogKind::Open, "真空パックファイル\0*.paz"s, ".", "真空パックファイルを選択してください",
         "真空パックファイル", "*.paz", "真空パックファイルを選択してください"},
        {"editor open", FileDialogKind::Open, "OPFファイル\0*.opf\0\0"s, "/opt/tavo", "OPFファイルの選択",
         "OPFファイル", "*.opf", "OPFファイルの選択"},
        {"default open title", FileDialogKind::Open, "OPFファイル\0*.opf\0\0"s, "/opt/tavo", "", "OPFファイル",
         "*.opf", "ファイルを開く"},
        {"default save title", FileDialogKind::Save, "おやつファイル\0*.pac\0\0"s, ".", "", "おやつファイル",
         "*.pac", "ファイルを保存"},
        {"filter without pattern", FileDialogKind::Open, "すべて"s, ".", "t", "すべて", "", "t"},
    };
    for (const CallerCase& c : cases) {
        SCOPED_TRACE(c.caller);
        // Requests are cleared and one answer is supplied for each round, so the count of 1 below
        // belongs to this case alone.
        scripted.fileRequests.clear();
        scripted.fileAnswers = {"/home/user/chosen"};
        const std::string result = c.kind == FileDialogKind::Open
                                        ? ShowOpenFileDialog(&owner, c.filter, c.initialDirectory, c.title)
                                        : ShowSaveFileDialog(&owner, c.filter, c.initialDirectory, c.title);
        EXPECT_EQ(result, "/home/user/chosen");
        ASSERT_EQ(scripted.fileRequests.size(), 1u);
        const FileDialogRequest& r = scripted.fileRequests[0];
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_EQ(r.Owner, &owner);
        EXPECT_EQ(r.FilterDescription, c.expectedDescription);
        EXPECT_EQ(r.FilterPattern, c.expectedPattern);
        EXPECT_EQ(r.InitialDirectory, c.initialDirectory);
        EXPECT_EQ(r.Title, c.expectedTitle);
    }
}

// No answer is scripted, and the recorder then gives empty text, which is how a cancelled dialog
// looks to the callers.
TEST_F(ScriptedSeam, CancelGivesEmptyTextAndShowsNothingElse) {
    EXPECT_EQ(ShowOpenFileDialog(nullptr, "a\0*.a"s, ".", ""), "");
    EXPECT_EQ(ShowSaveFileDialog(nullptr, "a\0*.a"s, ".", ""), "");
    EXPECT_EQ(scripted.fileRequests.size(), 2u);
    EXPECT_TRUE(scripted.messages.empty());
}

// Stands in for a dialog that cannot be opened at all.
class ThrowingDialogs : public ScriptedDialogs {
public:
    std::string ChooseFile(const FileDialogRequest&) override { throw std::runtime_error("no dialog"); }
};

// The exception must stop inside ShowSaveFileDialog and come out as the empty text of a cancel,
// with no message box.
TEST(FileDialogs, AFailingDialogCountsAsCancelled) {
    ThrowingDialogs throwing;
    SetCurrentDialogs(&throwing);
    EXPECT_EQ(ShowSaveFileDialog(nullptr, "a\0*.a"s, ".", ""), "");
    EXPECT_TRUE(throwing.messages.empty());
    // The dialogs object is local to this test, so it is taken out before it goes out of scope.
    SetCurrentDialogs(nullptr);
}

// The Qt dialogs, opened offscreen; `answer` acts on the open dialog once it is shown.
class QtFileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // The path is resolved first, since the tests compare the dialog's directory with it as
        // text and a symbolic link in the temporary path would make them differ.
        folder = fs::canonical(temp.path()).string();
        std::ofstream(temp / "present.pac") << "snack";
    }

    // Opens the real dialog and returns what ChooseFile gives. The answer is queued first, because
    // ChooseFile blocks until the dialog closes; the queued step then runs inside it, notes the
    // title, directory and filters in members, and calls the answer.
    std::string Choose(FileDialogKind kind, const std::string& initial,
                       const std::function<void(QFileDialog&)>& answer) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog";
                // Any other modal window is closed, so that a failure does not hang the test.
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                return;
            }
            shown = dialog;
            title = dialog->windowTitle().toStdString();
            directory = dialog->directory().absolutePath().toStdString();
            filters = dialog->nameFilters();
            answer(*dialog);
        });
        FileDialogRequest request;
        request.Kind = kind;
        request.FilterDescription = "おやつファイル";
        request.FilterPattern = "*.pac";
        request.InitialDirectory = initial;
        request.Title = "保存するおやつファイル名の選択";
        return qt.ChooseFile(request);
    }

    // Types `name` into the file name box and presses the accepting button. A question the dialog asks
    // then (such as whether to replace a file) is noted and answered Yes.
    void Type(QFileDialog& dialog, const QString& name) {
        // This is the object name of the box in Qt's own dialog, so the lookup relies on the
        // dialog not being a native one.
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // Queued before accepting, because a question would block inside accept(). If none
        // appears, the step finds no message box and the noted text stays empty.
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text().toStdString();
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
                else box->close();
            }
        });
        // QFileDialog makes accept() protected, but it is public in QDialog. The call is virtual,
        // so the file dialog's own version with its checks still runs.
        QDialog& asDialog = dialog;
        asDialog.accept();
        if (dialog.isVisible()) {  // the name was refused: cancel, so that the test goes on
            ADD_FAILURE() << "the dialog did not take " << name.toStdString();
            asDialog.reject();
        }
    }

    TempDir temp{"filedialog"};
    std::string folder;
    QtDialogs qt;
    QFileDialog* shown = nullptr;
    std::string title, directory;
    QStringList filters;
    std::string asked;
};

// The filter's .pac is not added to the typed name, so a caller that needs the extension has to
// add it.
TEST_F(QtFileDialogs, SaveReturnsATypedNameWithoutExtensionAsTyped) {
    EXPECT_EQ(Choose(FileDialogKind::Save, folder, [this](QFileDialog& d) { Type(d, "mysnack"); }), folder + "/mysnack");
    EXPECT_EQ(title, "保存するおやつファイル名の選択");
    EXPECT_EQ(directory, folder);
    EXPECT_EQ(filters, QStringList{"おやつファイル (*.pac)"});
    EXPECT_FALSE(fs::exists(temp / "mysnack"));  // the dialog chooses a name; it writes nothing
}

// Type would answer a question with Yes and still return the path, so the empty note is what
// proves that none was asked.
TEST_F(QtFileDialogs, SaveTakesAnExistingNameWithoutAskingAboutOverwriting) {
    EXPECT_EQ(Choose(FileDialogKind::Save, folder, [this](QFileDialog& d) { Type(d, "present.pac"); }),
              folder + "/present.pac");
    EXPECT_EQ(asked, "");
}

TEST_F(QtFileDialogs, OpenReturnsAnExistingFilesFullPath) {
    EXPECT_EQ(Choose(FileDialogKind::Open, folder, [this](QFileDialog& d) { Type(d, "present.pac"); }),
              folder + "/present.pac");
}

TEST_F(QtFileDialogs, OpenRefusesANameThatDoesNotExist) {
    bool warned = false;
    const std::string result = Choose(FileDialogKind::Open, folder, [&](QFileDialog& d) {
        // Qt's dialog says the file is not there and stays open: close the warning, then cancel.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warned = true;
                box->close();
            }
            QDialog& asDialog = d;
            asDialog.reject();
        });
        Type(d, "missing");
    });
    // The empty result alone could come from a plain cancel; the flag shows that the name was
    // really refused.
    EXPECT_TRUE(warned);
    EXPECT_EQ(result, "");
}

TEST_F(QtFileDialogs, CancelGivesEmptyText) {
    for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save})
        EXPECT_EQ(Choose(kind, folder, [](QFileDialog& d) {
                      QDialog& asDialog = d;
                      asDialog.reject();
                  }),
                  "");
}

TEST_F(QtFileDialogs, DotStartsInTheProcesssCurrentDirectory) {
    // The current directory belongs to the whole process, so it is remembered here and put back
    // before the last check, or later tests would run in a deleted folder.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    EXPECT_EQ(Choose(FileDialogKind::Save, ".", [this](QFileDialog& d) { Type(d, "here"); }), folder + "/here");
    fs::current_path(before);
    EXPECT_EQ(directory, folder);
}

}  // namespace
