// Files dropped on the fridge list of the real main window, as a file manager drops them (file URLs).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

#include "hiyabo/ui/OyatuloadForm.h"
#include "tests/packs/Scenario.h"
#include "tests/support/QtApp.h"

using namespace scenario;

namespace {

class Drop : public Fridge {
protected:
    void SetUp() override {
        TestApplication();
        Fridge::SetUp();
    }
    // Sends a drag entering `view` and, when it was accepted, the drop; true when the drop was taken.
    // The intake then runs from the event loop, as it does after the source's drag has ended.
    static bool DropOn(QListWidget* view, const QMimeData& data) {
        const bool taken = DropOnly(view, data);
        QApplication::processEvents();
        return taken;
    }
    static bool DropOnly(QListWidget* view, const QMimeData& data) {
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    }
};

TEST_F(Drop, ThreeFilesDroppedOnTheFridgeListAreStoredInOrder) {
    OyatuloadForm form;
    form.FillFridgeList();
    const fs::path from = root / "file manager";
    Snack(from / "melon.pac", "メロン", 1);
    Snack(from / "apple.pac", "りんご", 2);
    Write(from / "readme.txt", "not a snack");
    Snack(from / "cherry.pac", "さくらんぼ", 3);
    QMimeData data;
    QList<QUrl> urls;
    for (const char* name : {"melon.pac", "apple.pac", "readme.txt", "cherry.pac"})
        urls << QUrl::fromLocalFile(QString::fromStdString((from / name).string()));
    data.setUrls(urls);

    // The shelf list takes no drop at all.
    EXPECT_FALSE(DropOn(form.OyatuListBoxShelf, data));
    EXPECT_TRUE(dialogs.infoWindows.empty());

    // The drop is accepted and finished at once: the source's drag ends before the intake starts, and no
    // second drag is taken while it runs.
    ASSERT_TRUE(DropOnly(form.OyatuListBoxRef, data));
    EXPECT_TRUE(dialogs.infoWindows.empty());
    EXPECT_FALSE(DropOnly(form.OyatuListBoxRef, data));
    QApplication::processEvents();
    ASSERT_EQ(dialogs.infoWindows.size(), 3u);
    EXPECT_EQ(dialogs.infoWindows[0].FileName, "melon.pac");
    EXPECT_EQ(dialogs.infoWindows[1].FileName, "apple.pac");
    EXPECT_EQ(dialogs.infoWindows[2].FileName, "cherry.pac");
    EXPECT_EQ(Contents(from), (std::map<std::string, std::string>{{"readme.txt", "not a snack"}}));
    EXPECT_EQ(form.OyatuListBoxRef->count(), 3);  // the list is read again after the drop

    const char* shots = std::getenv("HIYABO_SHOTS");
    if (shots != nullptr && *shots != '\0') form.grab().save(QString(shots) + "/after-drop.png");
}

TEST_F(Drop, DragsWithoutFilesAreRefused) {
    OyatuloadForm form;
    QMimeData text;
    text.setText("some words");
    EXPECT_FALSE(DropOn(form.OyatuListBoxRef, text));
    QMimeData web;
    web.setUrls({QUrl("https://example.com/snack.pac")});
    EXPECT_FALSE(DropOn(form.OyatuListBoxRef, web));
    EXPECT_TRUE(dialogs.infoWindows.empty());
}

TEST_F(Drop, APathIsTakenWholeOrNotAtAllAndANameThatIsNotUtf8ArrivesAsItWas) {
    using namespace std::string_literals;
    OyatuloadForm form;
    // A small file of the user's, named by a drop that hides it behind a NUL and ".pac".
    const fs::path victim = root / "home" / ".ssh" / "id_ed25519";
    Write(victim, "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    for (const std::string& list : {"file://" + victim.string() + "%00.pac\r\n",
                                    "file://" + victim.string() + "\0.pac\r\n"s,
                                    "file://elsewhere" + victim.string() + ".pac\r\n"}) {
        QMimeData data;
        data.setData("text/uri-list", QByteArray::fromStdString(list));
        EXPECT_FALSE(DropOn(form.OyatuListBoxRef, data));
    }
    EXPECT_EQ(Read(victim), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    EXPECT_TRUE(Contents(Room()).empty());
    EXPECT_TRUE(dialogs.infoWindows.empty());
    EXPECT_TRUE(dialogs.messages.empty());

    // An old Japanese file name in CP932 bytes, as a file manager escapes it.
    const std::string name = "\x82\xE8\x82\xF1\x82\xB2.pac";
    Snack(root / "old" / name, "りんご", 1);
    QMimeData data;
    data.setData("text/uri-list", QByteArray::fromStdString("file://localhost" + (root / "old").string() +
                                                            "/%82%E8%82%F1%82%B2.pac\r\n"));
    ASSERT_TRUE(DropOn(form.OyatuListBoxRef, data));
    ASSERT_EQ(dialogs.infoWindows.size(), 1u);
    EXPECT_TRUE(fs::exists(Room() / name));
    EXPECT_FALSE(fs::exists(root / "old" / name));
}

}  // namespace
