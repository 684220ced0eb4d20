// Qt's own texts in Japanese under any locale: the standard buttons of a message box and the labels and
// buttons of Qt's file dialog, after the translation loader ran under LANG=C.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>

#include "../support/QtApp.h"
#include "common/QtTranslations.h"

namespace {

// The translations are loaded once for the suite, and both tests read the shared result.
class QtTranslationTest : public ::testing::Test {
protected:
    // The environment is set before the application is made, so that Qt starts without any hint of
    // Japanese. LANGUAGE is removed because it could still ask for a language by itself.
    static void SetUpTestSuite() {
        ::setenv("LANG", "C", 1);
        ::setenv("LC_ALL", "C", 1);
        ::unsetenv("LANGUAGE");
        TestApplication();
        // Needs the application made above, since Qt installs translators into it.
        loaded = LoadQtTranslations();
    }
    static inline bool loaded = false;
};

TEST_F(QtTranslationTest, MessageBoxButtonsSpeakJapanese) {
    ASSERT_TRUE(loaded) << "qtbase_ja.qm is missing (qt6-translations-l10n)";
    // The box is never shown; its buttons exist as soon as it is constructed.
    QMessageBox box(QMessageBox::Question, "冷蔵庫", "おやつを移しますか？",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    // The ampersand marks the shortcut letter and is part of the button's text.
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } cases[] = {{QMessageBox::Yes, "はい(&Y)"},
                 {QMessageBox::No, "いいえ(&N)"},
                 {QMessageBox::Cancel, "キャンセル"},
                 {QMessageBox::Ok, "OK"}};
    for (const auto& c : cases) {
        ASSERT_NE(box.button(c.button), nullptr) << c.text;
        EXPECT_EQ(box.button(c.button)->text().toStdString(), c.text);
    }
    EXPECT_EQ(box.windowTitle(), "冷蔵庫");  // our own captions stay as they are
}

TEST_F(QtTranslationTest, FileDialogSpeaksJapanese) {
    ASSERT_TRUE(loaded) << "qtbase_ja.qm is missing (qt6-translations-l10n)";
    QFileDialog dialog(nullptr, "おやつを開く");
    // A native dialog would have no Qt labels or buttons to look up.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const struct {
        const char* label;
        const char* text;
    } labels[] = {{"lookInLabel", "アドレス:"}, {"fileNameLabel", "ファイル名(&N):"}, {"fileTypeLabel", "ファイルの種類:"}};
    for (const auto& c : labels) {
        // These are the object names inside Qt's own dialog. The assertion below stops the test if
        // Qt has no such label, before the pointer is used.
        auto* label = dialog.findChild<QLabel*>(c.label);
        ASSERT_NE(label, nullptr) << c.label;
        EXPECT_EQ(label->text().toStdString(), c.text) << c.label;
    }
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().toStdString(), "開く(&O)");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), "キャンセル");
    EXPECT_EQ(dialog.windowTitle(), "おやつを開く");
}

}  // namespace
