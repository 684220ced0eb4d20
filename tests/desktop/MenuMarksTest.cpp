// The main window's association marks show what the desktop will do; the entries register and remove.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <cstdlib>

#include "DesktopTestEnvironment.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/desktop/RegManupilate.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/DesktopBridge.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace {

// A fresh set of associations, and the fridge's folders in a folder of the test's own.
class MenuMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ResetAssociations();
        AppSettings = HiyaboSettings{};
        AppSettings.OyatuDir = AppSettings.CurrentRoomDir = AppSettings.PostPetOyatuDir = dir.path().string();
        own = TestDesktop().own;
    }
    TempDir dir;
    std::string own;
};

}  // namespace

TEST_F(MenuMarksTest, MarksAreSetOnlyWhereTheDesktopOpensTheTypeWithHiyabo) {
    AssociateExtension("pac", own, "おやつファイル", true);
    AssociateExtension("zip", own, "ZIPアーカイブ", true);
    ASSERT_TRUE(platform::SetDefaultApplicationOfType("application/zip", "fakelha.desktop"));  // taken meanwhile

    OyatuloadForm form;
    form.Form_Load();
    EXPECT_TRUE(form.mnuAssociatePac->isChecked());
    EXPECT_FALSE(form.mnuAssociateLzh->isChecked());
    EXPECT_FALSE(form.mnuAssociateZip->isChecked());

    if (const char* shots = std::getenv("HIYABO_SHOTS_DIR")) {
        QMenu* menu = form.mnuAssociation->menu();
        menu->adjustSize();
        menu->grab().save(QString::fromLocal8Bit(shots) + "/association_menu.png");
    }

    form.mnuAssociatePac->trigger();  // clears the mark and gives .pac back
    EXPECT_FALSE(form.mnuAssociatePac->isChecked());
    EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, ".pac", ""), "");
    form.mnuAssociatePac->setEnabled(true);
    form.mnuAssociatePac->trigger();
    EXPECT_TRUE(form.mnuAssociatePac->isChecked());
    EXPECT_EQ(GetHandlerExecutable("pac"), own);
    EXPECT_TRUE(AssociationInEffect("pac", own));
}

// The marks are read again each time their menu opens: a default the user changed in the desktop's own
// settings meanwhile shows at once, and so does one given back.
TEST_F(MenuMarksTest, OpeningTheMenuShowsWhatTheDesktopDoesNow) {
    AssociateExtension("pac", own, "おやつファイル", true);
    OyatuloadForm form;
    form.Form_Load();
    ASSERT_TRUE(form.mnuAssociatePac->isChecked());
    QMenu* menu = form.mnuAssociation->menu();

    ASSERT_TRUE(platform::SetDefaultApplicationOfType(platform::kSnackType, "fakelha.desktop"));
    emit menu->aboutToShow();
    EXPECT_FALSE(form.mnuAssociatePac->isChecked());

    ASSERT_TRUE(platform::SetDefaultApplicationOfType(platform::kSnackType, platform::kHiyaboDesktopId));
    emit menu->aboutToShow();
    EXPECT_TRUE(form.mnuAssociatePac->isChecked());
}
