// The About window and the help pages: version texts, the menu entries, the window's controls, the
// pages opened through the recording seam, and the pages, pictures and icons installed at build time.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/About.h"
#include "common/Help.h"
#include "common/ProgramIcon.h"
#include "common/QtDialogs.h"
#include "common/VersionInfo.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/Process.h"
#include "platform/ProgramInfo.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The folder is compiled in as a macro; the tests of installed pages and icons read from it.
const std::string kBin = HIYABO_BIN_DIR_DEFAULT;

// The minor number is padded to two digits and only its last two are kept: 5 gives 05 and 123
// gives 23. Revision 0 adds nothing, 1 adds a and 2 adds b.
TEST(VersionText, MinorInTwoDigitsAndRevisionAsLetter) {
    struct Case {
        ProgramVersion version;
        const char* expected;
    };
    for (const Case& c : {Case{kHiyaboVersion, "Version 1.11"}, Case{kTavoVersion, "Version 1.01"},
                          Case{{1, 5, 0}, "Version 1.05"}, Case{{1, 123, 0}, "Version 1.23"},
                          Case{{2, 0, 0}, "Version 2.00"}, Case{{1, 11, 1}, "Version 1.11a"},
                          Case{{1, 1, 2}, "Version 1.01b"}})
        EXPECT_EQ(VersionText(c.version), c.expected);
}

// A fresh main window with the scripted seam, the program directory pinned to a temporary folder and the
// desktop's document handler replaced by a recorder.
class HelpMenu : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        SetCurrentDialogs(&scripted);
        platform::SetProgramInfoForTesting(bin.path().string(), "hiyabo");
        // The recorder returns true, as if the page had been opened. It captures the fixture, so
        // it may not outlive it.
        platform::SetDocumentOpenerForTesting([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // Undoes each override from SetUp, because the recorder and the dialogs are about to be
    // destroyed and later tests must not see the temporary folder.
    void TearDown() override {
        platform::SetDocumentOpenerForTesting({});
        platform::SetProgramInfoForTesting("", "");
        SetCurrentDialogs(nullptr);
    }

    TempDir bin{"helpbin"};
    ScriptedDialogs scripted;
    std::vector<std::string> opened;
};

// Compares the entire address, so a fragment or anything else added after the page name would fail
// the test.
TEST_F(HelpMenu, ShowHelpOpensThePageOfTheProgramDirectoryAtItsBeginning) {
    std::ofstream(bin / "hiyabo.html") << "<html></html>";
    OyatuloadForm main;
    ASSERT_TRUE(main.mnuShowHelp->isEnabled());
    main.mnuShowHelp->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + (bin / "hiyabo.html").string());
    EXPECT_TRUE(scripted.messages.empty());
}

// Covers an absent page and a folder in place of one. The false result is the only sign of
// failure: neither the opener nor a message box is called.
TEST_F(HelpMenu, AMissingPageOpensNothingAndSaysNothing) {
    fs::create_directory(bin / "tavo.html");  // a folder of that name is no page either
    OyatuloadForm main;
    main.mnuShowHelp->trigger();
    EXPECT_FALSE(ShowHelpFile(kTavoHelpFile));
    EXPECT_FALSE(ShowHelpFile(kRanvetHelpFile));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(scripted.messages.empty());
}

TEST_F(HelpMenu, AddressOfAPathWithBlanksAndJapaneseIsEncoded) {
    fs::create_directories(bin / "ヒヤボ 1");
    // Pins the program directory again, over the one from SetUp, to a folder inside it whose name
    // needs encoding.
    platform::SetProgramInfoForTesting((bin / "ヒヤボ 1").string(), "hiyabo");
    std::ofstream(bin / "ヒヤボ 1" / "hiyabo.html") << "<html></html>";
    EXPECT_TRUE(ShowHelpFile(kHiyaboHelpFile));
    ASSERT_EQ(opened.size(), 1u);
    // Each kana becomes its three UTF-8 bytes, ヒ giving %E3%83%92, and the blank becomes %20,
    // while the slashes stay. Only this part is searched for, as the path before it depends on the
    // temporary folder.
    EXPECT_NE(opened[0].find("/%E3%83%92%E3%83%A4%E3%83%9C%201/hiyabo.html"), std::string::npos) << opened[0];
}

// The menu entry only fills in a request; the scripted dialogs keep it without opening a window.
// The owner is compared by address, so the form must still exist at that point.
TEST_F(HelpMenu, VersionInfoShowsTheAboutWindowWithHiyabosTitleVersionAndIcon) {
    OyatuloadForm main;
    ASSERT_TRUE(main.mnuVersionInfo->isEnabled());
    main.mnuVersionInfo->trigger();
    ASSERT_EQ(scripted.aboutRequests.size(), 1u);
    const AboutRequest& r = scripted.aboutRequests[0];
    EXPECT_EQ(r.Title, "ヒヤボ");
    EXPECT_EQ(r.VersionText, "Version 1.11");
    EXPECT_EQ(r.Copyright, kCopyrightLine);
    EXPECT_EQ(r.EMail, kContactAddress);
    EXPECT_EQ(r.IconName, "hiyabo");
    EXPECT_EQ(r.Owner, &main);
}

// Uses the installed program directory, not a temporary one, because the icon shown in the window
// comes from the files there.
class AboutWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        platform::SetProgramInfoForTesting(kBin, "hiyabo");
    }
    void TearDown() override { platform::SetProgramInfoForTesting("", ""); }
};

TEST_F(AboutWindow, ControlsCarryTheTextsAndTheProgramsIcon) {
    About about;
    // Form_Load fills the controls without showing the window, so no event loop is needed to check
    // them.
    about.Form_Load(AboutRequest{"ヒヤボ", "Version 1.11", kCopyrightLine, kContactAddress, "hiyabo", nullptr});
    EXPECT_EQ(about.windowTitle(), "バージョン情報");
    EXPECT_EQ(about.size(), QSize(353, 138));
    // The masked flags must be zero altogether: a single close, minimise or maximise hint would
    // make the result non-zero.
    EXPECT_FALSE(about.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                        Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(about.LabelSoftname->text(), "ヒヤボ");
    EXPECT_TRUE(about.LabelSoftname->font().bold());
    EXPECT_EQ(about.LabelVersionInfo->text(), "Version 1.11");
    EXPECT_EQ(about.LabelCopyright->text(), kCopyrightLine);
    EXPECT_EQ(about.LabelEMail->text(), kContactAddress);
    EXPECT_EQ(about.CommandOK->text(), "OK");
    EXPECT_EQ(about.ImageIcon->geometry(), QRect(16, 8, 32, 32));
    EXPECT_EQ(about.CommandOK->geometry(), QRect(136, 104, 80, 25));
    ASSERT_FALSE(about.ImageIcon->pixmap().isNull());
    // The hiyabo icon is a fridge drawn in white and blue: its middle is light, not empty.
    const QImage picture = about.ImageIcon->pixmap().toImage();
    // Takes a point halfway across and a quarter down, (16, 8) in a 32 by 32 picture. An alpha
    // above 200 tells a drawn icon from an empty pixmap, which would also pass the null check.
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 4)), 200);
}

// An empty icon name makes the window fall back to its owner's icon. Plain red makes the source
// certain from one pixel in the middle.
TEST_F(AboutWindow, WithoutAnIconNameTheOwnersIconIsShown) {
    QWidget owner;
    QPixmap red(32, 32);
    red.fill(Qt::red);
    owner.setWindowIcon(QIcon(red));
    About about(&owner);
    about.Form_Load(AboutRequest{"Tavo", "Version 1.01", kCopyrightLine, kContactAddress, "", &owner});
    ASSERT_FALSE(about.ImageIcon->pixmap().isNull());
    EXPECT_EQ(about.ImageIcon->pixmap().toImage().pixelColor(16, 16), QColor(Qt::red));
}

TEST_F(AboutWindow, ShownModallyThroughTheSeamUntilOKIsPressed) {
    QtDialogs qt;
    std::string shownVersion;
    // ShowAbout does not return until the window closes, so the click has to be queued beforehand;
    // it runs inside the window's own event loop. The locals captured by reference stay alive for
    // that time.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<About*>(QApplication::activeModalWidget());
        if (!about) {
            ADD_FAILURE() << "no About window";
            // Closes whatever else is open, so that the test fails instead of waiting forever.
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            return;
        }
        // The text is copied before the click, which ends the window.
        shownVersion = about->LabelVersionInfo->text().toStdString();
        about->CommandOK->click();
    });
    qt.ShowAbout(AboutRequest{"Tavo", "Version 1.01", kCopyrightLine, kContactAddress, "tavo", nullptr});
    EXPECT_EQ(shownVersion, "Version 1.01");
}

// What the build put into the program directory.
TEST(InstalledHelp, EveryPictureAPageShowsIsThere) {
    TestApplication();
    for (const char* page : {kHiyaboHelpFile, kTavoHelpFile, kRanvetHelpFile}) {
        SCOPED_TRACE(page);
        std::ifstream in(fs::path(kBin) / page);
        ASSERT_TRUE(in) << "page not installed";
        std::stringstream text;
        text << in.rdbuf();
        const QString html = QString::fromStdString(text.str());
        EXPECT_TRUE(html.contains("<meta charset=\"utf-8\">"));
        // Captures the value of src and href when it holds no colon and no number sign. That skips
        // addresses with a scheme and links to anchors, and leaves the names of files beside the
        // page.
        QRegularExpression source("(?:src|href)=\"([^\":#]+)\"");
        int pictures = 0;
        for (auto it = source.globalMatch(html); it.hasNext();) {
            const std::string file = it.next().captured(1).toStdString();
            SCOPED_TRACE(file);
            // A linked file of any kind must exist; a .png must also decode, which the next check
            // covers.
            ASSERT_TRUE(fs::is_regular_file(fs::path(kBin) / file));
            if (file.ends_with(".png")) {
                EXPECT_FALSE(QImage(QString::fromStdString(kBin + "/" + file)).isNull());
                ++pictures;
            }
        }
        // Guards against a passing test that found nothing, for instance if the pattern no longer
        // fitted the pages.
        EXPECT_GT(pictures, 0);
    }
}

TEST(InstalledHelp, EveryProgramHasItsIconInEverySize) {
    TestApplication();
    // ProgramIcon is given only a name, so the directory is pinned for it; the other checks build
    // their paths from kBin.
    platform::SetProgramInfoForTesting(kBin, "hiyabo");
    for (const char* name : {"hiyabo", "tavo", "ranvet"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(fs::path(kBin) / (std::string(name) + ".svg")));
        EXPECT_EQ(QImage(QString::fromStdString(kBin + "/" + name + ".png")).size(), QSize(256, 256));
        for (int size : kProgramIconSizes)
            EXPECT_EQ(QImage(QString::fromStdString(kBin + "/" + name + "-" + std::to_string(size) + ".png")).size(),
                      QSize(size, size));
        // The icon must offer as many sizes as the table has, so a size that failed to load would
        // show here even though its file exists.
        EXPECT_EQ(ProgramIcon(name).availableSizes().size(), std::size(kProgramIconSizes));
    }
    platform::SetProgramInfoForTesting("", "");
}

}  // namespace
