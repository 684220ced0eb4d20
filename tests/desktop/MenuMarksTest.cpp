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

// Registers .pac and .zip for the program, lets another desktop entry take .zip over, and only
// then loads the form, whose marks have to tell the two apart. After that the .pac entry is
// triggered twice, off and on again, with the mark compared to the registry text and the handler
// lookup. The takeover has to come before Form_Load, because the marks are checked straight after
// it.
TEST(MenuMarksTest, MarksAreSetOnlyWhereTheDesktopOpensTheTypeWithHiyabo) {
    TestApplication();
    ResetAssociations();
    TempDir dir;
    AppSettings = HiyaboSettings{};
    AppSettings.OyatuDir = AppSettings.CurrentRoomDir = AppSettings.PostPetOyatuDir = dir.path().string();
    const std::string own = TestDesktop().own;
    AssociateExtension("pac", own, "おやつファイル", true);
    AssociateExtension("zip", own, "ZIPアーカイブ", true);
    ASSERT_TRUE(platform::SetDefaultApplicationOfType("application/zip", "fakelha.desktop"));  // taken meanwhile

    OyatuloadForm form;
    form.Form_Load();
    EXPECT_TRUE(form.mnuAssociatePac->isChecked());
    EXPECT_FALSE(form.mnuAssociateLzh->isChecked());
    EXPECT_FALSE(form.mnuAssociateZip->isChecked());

    // Saves a picture of the menu only when the variable is set; no expectation depends on it.
    if (const char* shots = std::getenv("HIYABO_SHOTS_DIR")) {
        QMenu* menu = form.mnuAssociation->menu();
        menu->adjustSize();
        menu->grab().save(QString::fromLocal8Bit(shots) + "/association_menu.png");
    }

    form.mnuAssociatePac->trigger();  // clears the mark and gives .pac back
    EXPECT_FALSE(form.mnuAssociatePac->isChecked());
    EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, ".pac", ""), "");
    // QAction ignores trigger() while it is disabled, so the entry is enabled before the second
    // round.
    form.mnuAssociatePac->setEnabled(true);
    form.mnuAssociatePac->trigger();
    EXPECT_TRUE(form.mnuAssociatePac->isChecked());
    EXPECT_EQ(GetHandlerExecutable("pac"), own);
    EXPECT_TRUE(AssociationInEffect("pac", own));
}
