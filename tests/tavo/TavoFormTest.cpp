// The editor's window offscreen: its controls, and its handlers driven as the user's actions arrive.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QUrl>

#include "TavoTestFiles.h"
#include "platform/Process.h"
#include "tavo/TavoForm.h"
#include "tavo/TavoModule.h"
#include "tests/support/QtApp.h"

namespace {

// Drives a real TavoForm without a user. Each test builds its own form, then sends drag, drop and
// mouse events straight to the slot boxes, triggers menu actions or calls a handler. It reads the
// outcome from Slots(), from the boxes' pixmaps and tooltips, and from the requests and messages
// gathered in dialogs. Tests that look at slots or pictures call Form_Load first. A file answer
// has to be queued in dialogs before the action that asks for it.
class TavoFormTest : public TavoFixture {
protected:
    // Qt allows no widget before a QApplication exists, so it is made here, ahead of the form in
    // the test body. Later tests get the same one back.
    TavoFormTest() { TestApplication(); }

    static void DropUrls(QWidget* box, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // As a drag from another program arrives: it enters the box, then drops.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns only after the handler has run, so the events and the data they point
        // to can live on the stack.
        QApplication::sendEvent(box, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drop is sent even when the enter was refused, so the drop handler has to turn down
        // an unwanted list by itself.
        QApplication::sendEvent(box, &drop);
    }

    static void Click(QWidget* box) {
        // A mouse of the test's own, never destroyed: the platform's default one is torn down at exit after
        // the application it belongs to, which crashes the test program.
        static const auto* mouse = new QPointingDevice("test mouse", 1, QInputDevice::DeviceType::Mouse,
                                                       QPointingDevice::PointerType::Generic,
                                                       QInputDevice::Capability::Position, 1, 3);
        // Press and release share this point inside the 52 by 52 box, so the mouse never travels
        // far enough to count as a drag.
        const QPointF at(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier, mouse);
        // The second button argument is the state after the event: the left button is still held
        // after a press, and nothing is held after a release.
        QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier, mouse);
        QApplication::sendEvent(box, &press);
        QApplication::sendEvent(box, &release);
    }
};

TEST_F(TavoFormTest, ControlsAndMenusSitAtTheirPlaces) {
    TavoForm form;
    EXPECT_EQ(form.windowTitle(), "Tavo");
    EXPECT_EQ(form.centralWidget()->size(), QSize(239, 246));
    EXPECT_EQ(form.Label1->text(), "データ名");
    EXPECT_EQ(form.OpfDataNameText->text(), "名称未設定");
    EXPECT_EQ(form.OpfDataNameText->geometry(), QRect(72, 8, 153, 18));
    EXPECT_EQ(form.CommandDone->text(), "OPFファイル作製(&D)");
    EXPECT_EQ(form.CommandDone->geometry(), QRect(120, 216, 113, 25));
    // Four columns and three rows, numbered row by row: slot 6 is column 6 % 4 = 2, row 6 / 4 = 1,
    // so it sits at (120, 96). The tables cover twelve slots; a larger kSlotCount would read past
    // tops.
    const int lefts[4] = {8, 64, 120, 176}, tops[3] = {40, 96, 152};
    for (int i = 0; i < kSlotCount; ++i)
        EXPECT_EQ(form.OyatuBmp[static_cast<std::size_t>(i)]->geometry(), QRect(lefts[i % 4], tops[i / 4], 52, 52)) << i;

    const std::pair<const char*, const char*> items[] = {
        {"mnuNew", "新規作成(&N)"}, {"mnuOpenOpf", "Opfファイルを開く(&O)"}, {"mnuSaveBmp", "ビットマップファイルで保存(&S)"},
        {"mnuQuit", "終了(&Q)"}, {"mnuDone", "OPFファイルの作製(&D)"}, {"mnuShowHelp", "ヘルプの表示(&H)"},
        {"mnuAbout", "Tavoについて(&A)"},
    };
    for (auto [name, caption] : items) {
        // Found by object name, so renaming an action in the form breaks this lookup even when its
        // caption stays the same.
        auto* action = form.findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->text(), QString(caption));
    }
    QStringList menus;
    for (QAction* a : form.menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"ファイル(&F)", "編集(&E)", "ヘルプ(&H)"}));
}

TEST_F(TavoFormTest, StartShowsTheBlankPictureInEverySlot) {
    TavoForm form;
    form.Form_Load();
    for (auto* box : form.OyatuBmp) {
        ASSERT_FALSE(box->pixmap().isNull());
        EXPECT_EQ(box->pixmap().size(), QSize(51, 51));
    }
}

TEST_F(TavoFormTest, DroppedFilesFillTheSlotAndItsTooltip) {
    TavoForm form;
    form.Form_Load();
    const std::string snack = Write("a.pac", Snack(30));
    // Two files land on one box and the first is the one kept. Slot 3 is expected to be empty at
    // the end, so the second must not spill into the next slot.
    DropUrls(form.OyatuBmp[2], {QUrl::fromLocalFile(QString::fromStdString(snack)), QUrl::fromLocalFile("/x.bmp")});
    EXPECT_EQ(form.Slots()[2].SourcePath, snack);
    EXPECT_EQ(form.Slots()[2].SlotSource, kSlotFromSnack);
    EXPECT_EQ(form.OyatuBmp[2]->toolTip().toStdString(), snack);

    // A name that is not UTF-8 arrives byte for byte, also in the "localhost" form of a file URL.
    const std::string odd = Write("\xff\xfe.pac", Snack(31));
    // Slashes stay as they are and the two odd bytes become %FF%FE. The path has to be absolute,
    // since its leading slash ends the host name in the URL.
    const QByteArray encoded = QByteArray::fromStdString(odd).toPercentEncoding("/");
    DropUrls(form.OyatuBmp[4], {QUrl::fromEncoded("file://localhost" + encoded)});
    EXPECT_EQ(form.Slots()[4].SourcePath, odd);

    DropUrls(form.OyatuBmp[3], {QUrl("https://example.org/a.pac")});  // not a local file
    // Filled by the same Snack helper as the .pac files, so contents alone must not get a file in.
    // The refusal is silent: no message is expected below.
    DropUrls(form.OyatuBmp[3], {QUrl::fromLocalFile(QString::fromStdString(Write("t.txt", Snack(1))))});
    EXPECT_TRUE(IsEmptySlot(form.Slots()[3]));
    EXPECT_TRUE(dialogs.messages.empty());
}

// A drop from outside is read from its raw URI list: only a whole local file is taken, and the answer is Copy
// whatever the source proposes, since the slot only refers to the file (a source that honours Move deletes it).
TEST_F(TavoFormTest, ADropIsTakenOnlyForALocalFileAndAnsweredCopy) {
    TavoForm form;
    form.Form_Load();
    const std::string snack = Write("b.pac", Snack(32));
    const QByteArray uri = "file://" + QByteArray::fromStdString(snack).toPercentEncoding("/");
    const struct {
        const char* what;
        QByteArray list;
        bool taken;
    } cases[] = {
        {"a comment only", "# dragged from a browser\r\n", false},
        {"a web link", "https://example.org/b.pac\r\n", false},
        {"another machine's file", "file://elsewhere.example" + uri.mid(7) + "\r\n", false},
        {"a comment, then the file", "# from a file manager\r\n" + uri + "\r\n", true},
    };
    QWidget* box = form.OyatuBmp[6];
    // All cases use the same slot, so the one that is taken must stay last: once it has filled the
    // slot, a refused case after it would no longer find it empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        // Set as raw bytes, so that comment lines and host names reach the handler just as
        // written.
        data.setData("text/uri-list", c.list);
        // Shift held: the source proposes Move.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        // Makes sure the source really proposes Move; otherwise the Copy checks below would pass
        // for a handler that merely accepts the proposal.
        ASSERT_EQ(enter.proposedAction(), Qt::MoveAction);
        QApplication::sendEvent(box, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        QDropEvent drop(QPointF(10, 10), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(box, &drop);
        EXPECT_EQ(drop.isAccepted(), c.taken);
        if (c.taken) {
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
            EXPECT_EQ(form.Slots()[6].SourcePath, snack);
        } else {
            EXPECT_TRUE(IsEmptySlot(form.Slots()[6]));
        }
    }
}

// A dropped PNG shows as the set will store it: converted to the set's layout, index 255 where it was
// transparent.
TEST_F(TavoFormTest, ADroppedPngShowsAsTheSetWillStoreIt) {
    TavoForm form;
    form.Form_Load();
    QImage png(16, 16, QImage::Format_ARGB32);
    png.fill(0xFFCC3366);
    for (int i = 0; i < 16; ++i) png.setPixel(i, i, 0x00000000);
    const QString path = QString::fromStdString(File("diagonal.png"));
    ASSERT_TRUE(png.save(path, "PNG"));
    DropUrls(form.OyatuBmp[5], {QUrl::fromLocalFile(path)});
    EXPECT_EQ(form.Slots()[5].SlotSource, kSlotFromBitmap);
    // The expected picture comes from the same file through the set's own reader; an empty Why
    // means that the conversion worked.
    const IconPicture stored = ReadIconPicture(path.toStdString());
    ASSERT_EQ(stored.Why, "");
    QImage expected;
    ASSERT_TRUE(DrawBitmapFromMemory(stored.Bytes, 3, expected));
    // Image equality also compares the pixel format, and a pixmap's format depends on the
    // platform, hence the conversion.
    EXPECT_EQ(form.OyatuBmp[5]->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), expected);
    // Fixed colours are checked too, because a fault in the shared conversion would leave both
    // pictures equal.
    EXPECT_EQ(expected.pixel(10, 30), 0xFFCC3366u);
    EXPECT_EQ(expected.pixel(31, 31), 0xFFFFFFFFu);  // index 255 on the diagonal
    form.show();
    if (const char* shots = std::getenv("HIYABO_SHOTS_DIR"); shots && *shots)
        form.grab().save(QString(shots) + "/tavo-png.png");
}

TEST_F(TavoFormTest, ClickShowsTheSlotAndDragSwapsTwoSlots) {
    TavoForm form;
    form.Form_Load();
    Click(form.OyatuBmp[5]);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "画像5\r\n\r\n設定画像なし");
    EXPECT_EQ(dialogs.messages[0].caption, "Tavo");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Information);

    const std::string snack = Write("a.pac", Snack(30));
    DropUrls(form.OyatuBmp[3], {QUrl::fromLocalFile(QString::fromStdString(snack))});
    // Slot 7 is empty, so the swap moves the snack there and leaves slot 3 with neither source nor
    // tooltip.
    form.OyatuBmp_DragDrop(7, 3);
    EXPECT_TRUE(IsEmptySlot(form.Slots()[3]));
    EXPECT_EQ(form.Slots()[7].SourcePath, snack);
    EXPECT_EQ(form.OyatuBmp[7]->toolTip().toStdString(), snack);
    EXPECT_EQ(form.OyatuBmp[3]->toolTip(), "");
}

TEST_F(TavoFormTest, OpeningASetThenMakingAndNewWorkThroughTheWindow) {
    const std::string set = Write("five.opf", OpfSet("five", Pairs(10, 5)));
    TavoForm form;
    form.Form_Load();
    dialogs.fileAnswers = {set};
    form.mnuOpenOpf->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].Kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs.fileRequests[0].Title, "OPFファイルの選択");
    EXPECT_EQ(dialogs.fileRequests[0].FilterPattern, "*.opf");
    EXPECT_EQ(dialogs.fileRequests[0].Owner, &form);
    EXPECT_EQ(form.OpfDataNameText->text(), "five");
    EXPECT_EQ(form.Slots()[4].SourceIndex, 4);
    EXPECT_TRUE(IsEmptySlot(form.Slots()[5]));
    EXPECT_TRUE(form.centralWidget()->isEnabled());

    form.OpfDataNameText->setText("made");
    // The answer has no extension, yet the file is read back as made.opf: the form has to add it.
    dialogs.fileAnswers = {File("made")};
    form.CommandDone->click();
    const Bytes made = ReadFileBytes(File("made.opf"));
    // All twelve slots take up room although only five are filled: 516 + 12 * 1460 = 18036 bytes.
    ASSERT_EQ(made.size(), 516u + 12 * 1460);
    // Slot 4 begins at 516 + 5840 = 6356. The set was built from pair 10 on, so its fifth pair is
    // 14.
    EXPECT_EQ(Slice(made, 516 + 4 * 1460, 1460), Pair(14));
    // The name stands at the very start of the file and must end in a zero byte, where this string
    // stops.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(made.data())), "made");
    EXPECT_TRUE(form.CommandDone->isEnabled());

    form.mnuNew->trigger();
    EXPECT_EQ(form.OpfDataNameText->text(), "名称未設定");
    for (const auto& slot : form.Slots()) EXPECT_TRUE(IsEmptySlot(slot));
}

TEST_F(TavoFormTest, HelpOpensTheEditorsPageAndAboutShowsItsVersion) {
    WriteFileBytes(Bin("tavo.html"), Bytes{'<', '!', '>'});
    std::vector<std::string> opened;
    platform::SetDocumentOpenerForTesting([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    TavoForm form;
    form.mnuShowHelp->trigger();
    // Taken out before the first ASSERT, which could leave the test early: the opener refers to
    // the local list and must not outlive it.
    platform::SetDocumentOpenerForTesting({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(Bin("tavo.html")), std::string::npos) << opened[0];

    form.mnuAbout->trigger();
    ASSERT_EQ(dialogs.aboutRequests.size(), 1u);
    EXPECT_EQ(dialogs.aboutRequests[0].Title, "Tavo");
    EXPECT_EQ(dialogs.aboutRequests[0].VersionText, "Version 1.01");
    EXPECT_EQ(dialogs.aboutRequests[0].Owner, &form);
}

}  // namespace
