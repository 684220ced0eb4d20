// The snack list boxes: icons, the days-left column, sorting by the header and the 表示 menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "common/BitmapFile.h"
#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/DataFiles.h"
#include "data/SampleSnacks.h"
#include "hiyabo/snacks/OyatuListBox.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/ui/OyatuMoveForm.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/ProgramInfo.h"
#include "tests/snacks/SnackTestFiles.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const int kToday = DateSerial(2024, 6, 10);

// A program directory with the blank icon pair, pinned for the whole program: the blank icon is drawn once.
class BlankIconFolder : public ::testing::Environment {
public:
    void SetUp() override {
        fs::create_directories(dir_);
        for (const auto& [file, bytes] : {std::pair{kNullPictureFile, MakeNullPicture()}, {kNullMaskFile, MakeNullMask()}})
            WriteBytes((dir_ / file).string(), bytes);
        platform::SetProgramInfoForTesting(dir_.string(), "hiyabo");
    }
    void TearDown() override {
        platform::SetProgramInfoForTesting("", "");
        fs::remove_all(dir_);
    }

private:
    fs::path dir_ = fs::temp_directory_path() / ("hiyabo_list_view_" + std::to_string(::getpid()));
};
const auto* const kBlankIconFolder = ::testing::AddGlobalTestEnvironment(new BlankIconFolder);

QImage Image(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

int RowOf(const OyatuList& list, const std::string& name) {
    const std::vector<int> rows = LinesOfFileNames(list, {name});
    return rows.empty() ? -1 : rows.front();
}

// A shelf and a room with snacks of different days left, "today" pinned.
class ListView : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        SetTodayForTesting(kToday);
        ListChoices = OyatuListChoices{};
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "fridge" / "Room0");
        fs::create_directories(root / "fridge" / "Room1");
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "fridge").string();
        AppSettings.CurrentRoomDir = (root / "fridge" / "Room0").string();
        // name, title, opened days ago, period: 10, 2, spoiled, none, unopened days left
        Shelf("m.pac", "まんじゅう", 20, 30);
        Shelf("c.pac", "クッキー", 12, 14);
        Shelf("a.pac", "あめ", 40, 30);
        Shelf("z.pac", "ぜりー", 5, -1);
        Shelf("k.pac", "かりんとう", -1, 7);
        SetCurrentDialogs(&dialogs);
        PostPetRunning = false;
    }
    void TearDown() override {
        SetCurrentDialogs(nullptr);
        ClearTodayForTesting();
        ListChoices = OyatuListChoices{};
    }
    void Shelf(const std::string& name, const std::string& title, int openedDaysAgo, std::int16_t limitDays) {
        OyatuHeader h = openedDaysAgo < 0 ? OyatuHeader{} : OpenedDaysAgo(kToday, openedDaysAgo, limitDays);
        h.LimitDays = limitDays;
        ASSERT_EQ(WriteSnackFile((root / "shelf" / name).string(), title, h, 3), "");
    }
    std::string ShelfPath(const std::string& name) const { return (root / "shelf" / name).string(); }

    TempDir temp{"list_view"};
    fs::path root = temp.path();
    ScriptedDialogs dialogs;
};

}  // namespace

// A snack's own icon, transparent where its mask says so; the blank icon for one whose icon cannot be read.
TEST_F(ListView, IconsFromTheSnackAndTheBlankIconForADamagedOne) {
    TempFolder dir("list_icons");
    ASSERT_EQ(WriteSnackFile(dir.File("good.pac"), "good", OyatuHeader{}, 5), "");
    ASSERT_EQ(WriteSnackFile(dir.File("cut.pac"), "cut", OyatuHeader{}, 5), "");
    fs::resize_file(dir.File("cut.pac"), kOyatuIconOffset + 1334 + 20);  // the mask is cut off
    ASSERT_EQ(WriteSnackFile(dir.File("nobm.pac"), "nobm", OyatuHeader{}, 5), "");
    {
        std::fstream f(dir.File("nobm.pac"), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(kOyatuIconOffset);
        f.write("XX\xff\xff\xff\x7f", 6);  // no bitmap, and an absurd size
    }
    WriteBytes(dir.File("tiny.pac"), std::vector<std::uint8_t>(40, 0));

    OyatuList list;
    ScanOyatuDir(list, dir.Path());
    ASSERT_EQ(list.Count, 4);
    OyatuListBox box(false);
    ShowOyatuList(list, &box, kOyatuListNameAndTitle);

    QImage blank;
    std::vector<std::uint8_t> nullPair = MakeNullPicture();
    const std::vector<std::uint8_t> nullMask = MakeNullMask();
    nullPair.insert(nullPair.end(), nullMask.begin(), nullMask.end());
    ASSERT_TRUE(DrawIconPair(nullPair, blank));

    const std::vector<std::uint8_t> pixels = SampleIconPixels(5);
    for (int row = 0; row < list.Count; ++row) {
        const QImage icon = Image(box.IconOf(row));
        ASSERT_EQ(icon.size(), QSize(16, 16));
        const std::string& name = list.Entries[static_cast<std::size_t>(row)].FileName;
        if (name != "good.pac") {
            EXPECT_EQ(icon, blank.convertToFormat(QImage::Format_ARGB32)) << name;
            continue;
        }
        int transparent = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint8_t index = pixels[static_cast<std::size_t>(y * 16 + x)];
                const QRgb got = icon.pixel(x, y);
                if (index == 255) {
                    EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
                    ++transparent;
                } else {
                    EXPECT_EQ(got, 0xFF000000u | SamplePaletteColour(index)) << x << "," << y;
                }
            }
        EXPECT_GT(transparent, 0);  // the sample icon has a transparent edge: the mask was applied
    }
}

// The days-left column shows the very text of the information window's second line, and the line's
// accessible text holds file name, title and days left.
TEST_F(ListView, DaysLeftAsTheInformationWindowSaysAndAccessibleText) {
    const fs::path room = root / "fridge" / "Room0";
    ASSERT_EQ(WriteSnackFile((room / "kept.pac").string(), "ようかん", OpenedDaysAgo(kToday, 30, 40), 1), "");
    std::ofstream((room / "kept.osd").string()) << (kToday - 25) << "\r\n\r\n";  // stored 5 days after opening

    OyatuloadForm form;
    form.Form_Load();
    ASSERT_EQ(form.OyatuListBoxRef->count(), 1);
    auto* box = qobject_cast<OyatuListBox*>(form.OyatuListBoxRef);
    ASSERT_NE(box, nullptr);
    // The stored day is read once the line is shown or made current; then the accessible text is complete.
    form.OyatuListBoxRef->setCurrentRow(0);
    EXPECT_EQ(form.OyatuListBoxRef->item(0)->data(Qt::AccessibleTextRole).toString(),
              "kept.pac、ようかん、冷蔵中・あと35日");
    const std::string listText = DaysLeftCellText(box->DaysOf(0));
    EXPECT_EQ(listText, "冷蔵中・あと35日");
    const OyatuInfoRequest info = BuildOyatuInfo((room / "kept.pac").string(), "", true);
    EXPECT_NE(info.StatusInfo.find("(" + listText + ")"), std::string::npos) << info.StatusInfo;

    // On the shelf: two days left and spoiled stand out with a mark, not by colour alone.
    auto* shelf = qobject_cast<OyatuListBox*>(form.OyatuListBoxShelf);
    ASSERT_NE(shelf, nullptr);
    const struct {
        const char* name;
        const char* cell;
    } expected[] = {{"m.pac", "あと10日"}, {"c.pac", "！あと2日"}, {"a.pac", "！期限切れ"}, {"z.pac", "期限なし"},
                    {"k.pac", "未開封"}};
    for (const auto& e : expected) {
        const int row = RowOf(form.ShelfList, e.name);
        ASSERT_GE(row, 0) << e.name;
        EXPECT_EQ(DaysLeftCellText(shelf->DaysOf(row)), e.cell) << e.name;
        EXPECT_TRUE(form.OyatuListBoxShelf->item(row)->data(Qt::AccessibleTextRole).toString().endsWith(
            QString::fromStdString(e.cell)))
            << e.name;
        const OyatuInfoRequest shelfInfo = BuildOyatuInfo(ShelfPath(e.name), "", false);
        const OyatuDaysLeft days = shelf->DaysOf(row);
        if (days.Kind == OyatuDaysKind::Left) {
            EXPECT_NE(shelfInfo.StatusInfo.find("(" + DaysLeftText(days) + ")"), std::string::npos) << e.name;
        }
    }
}

// Every line answers its whole text to an assistive tool, painted or not. The program runs all day: once the
// date changes the lines reckon their days again, as the information window does, and a list sorted by days
// left sorts again, keeping its selection.
TEST_F(ListView, LinesAnswerTheirWholeTextAndFollowTheDate) {
    const fs::path room = root / "fridge" / "Room0";
    // kept: stored with 35 days left, standing still; fresh: no stored day, 40 days left and running.
    ASSERT_EQ(WriteSnackFile((room / "kept.pac").string(), "ようかん", OpenedDaysAgo(kToday, 30, 40), 1), "");
    std::ofstream((room / "kept.osd").string()) << (kToday - 25) << "\r\n\r\n";
    ASSERT_EQ(WriteSnackFile((room / "fresh.pac").string(), "だんご", OpenedDaysAgo(kToday, 0, 40), 1), "");
    ListChoices.Sort = {OyatuSortKey::DaysLeft, false};
    OyatuloadForm form;
    form.Form_Load();
    const auto text = [](QListWidget* box, int row) {
        return box->item(row)->data(Qt::AccessibleTextRole).toString().toStdString();
    };
    const auto names = [](const OyatuList& list) {
        std::vector<std::string> order;
        for (const OyatuEntry& e : list.Entries) order.push_back(e.FileName);
        return order;
    };
    struct Line {
        const char* name;
        std::string today, tenDaysLater;  // the accessible text on each day
    };
    const Line shelf[] = {{"m.pac", "m.pac、まんじゅう、あと10日", "m.pac、まんじゅう、！期限切れ"},
                          {"c.pac", "c.pac、クッキー、！あと2日", "c.pac、クッキー、！期限切れ"},
                          {"z.pac", "z.pac、ぜりー、期限なし", "z.pac、ぜりー、期限なし"},
                          {"k.pac", "k.pac、かりんとう、未開封", "k.pac、かりんとう、未開封"}};
    const Line fridge[] = {{"kept.pac", "kept.pac、ようかん、冷蔵中・あと35日", "kept.pac、ようかん、冷蔵中・あと35日"},
                           {"fresh.pac", "fresh.pac、だんご、あと40日", "fresh.pac、だんご、あと30日"}};
    EXPECT_EQ(names(form.RefList), (std::vector<std::string>{"kept.pac", "fresh.pac"}));
    for (const Line& l : shelf) EXPECT_EQ(text(form.OyatuListBoxShelf, RowOf(form.ShelfList, l.name)), l.today);
    for (const Line& l : fridge) EXPECT_EQ(text(form.OyatuListBoxRef, RowOf(form.RefList, l.name)), l.today);

    const int freshRow = RowOf(form.RefList, "fresh.pac");
    form.OyatuListBoxRef->item(freshRow)->setSelected(true);
    form.OyatuListBoxRef->setCurrentRow(freshRow, QItemSelectionModel::NoUpdate);
    RefreshListsForToday();  // the same day: nothing changes
    EXPECT_EQ(names(form.RefList), (std::vector<std::string>{"kept.pac", "fresh.pac"}));

    SetTodayForTesting(kToday + 10);
    {
        // A command at work reads the list by line number between its steps: the order waits for it.
        const std::unique_ptr<Progress> work = CurrentDialogs().BeginProgress({});
        RefreshListsForToday();
        EXPECT_EQ(names(form.RefList), (std::vector<std::string>{"kept.pac", "fresh.pac"}));
    }
    RefreshListsForToday();
    EXPECT_EQ(names(form.RefList), (std::vector<std::string>{"fresh.pac", "kept.pac"}));
    EXPECT_EQ(GetSelectedItems(form.OyatuListBoxRef), (std::vector<int>{0}));
    EXPECT_EQ(form.OyatuListBoxRef->currentRow(), 0);
    for (const Line& l : shelf) EXPECT_EQ(text(form.OyatuListBoxShelf, RowOf(form.ShelfList, l.name)), l.tenDaysLater);
    for (const Line& l : fridge) EXPECT_EQ(text(form.OyatuListBoxRef, RowOf(form.RefList, l.name)), l.tenDaysLater);
    // The list and the information window say the same.
    const OyatuInfoRequest info = BuildOyatuInfo((room / "fresh.pac").string(), "", true);
    EXPECT_NE(info.StatusInfo.find("(あと30日)"), std::string::npos) << info.StatusInfo;
    if (const char* shots = std::getenv("HIYABO_SHOTS_DIR"); shots && *shots) {  // to be looked at
        form.show();
        form.grab().save(QString(shots) + "/lists-next-day.png");
    }
}

// A header click sorts the entries themselves: the selection and the current line stay on their snacks, and
// every command works on the snack the user sees selected.
TEST_F(ListView, SortingKeepsTheSelectionAndCommandsActOnTheRightSnack) {
    OyatuloadForm form;
    form.Form_Load();
    auto* shelf = qobject_cast<OyatuListBox*>(form.OyatuListBoxShelf);
    ASSERT_NE(shelf, nullptr);
    const int row = RowOf(form.ShelfList, "c.pac");
    form.OyatuListBoxShelf->item(row)->setSelected(true);
    form.OyatuListBoxShelf->setCurrentRow(row, QItemSelectionModel::NoUpdate);

    const int daysColumn = shelf->ColumnOf(OyatuSortKey::DaysLeft);
    emit shelf->Header()->sectionClicked(daysColumn);
    EXPECT_EQ(ListChoices.Sort, (OyatuSortOrder{OyatuSortKey::DaysLeft, false}));
    std::vector<std::string> order;
    for (const OyatuEntry& e : form.ShelfList.Entries) order.push_back(e.FileName);
    EXPECT_EQ(order, (std::vector<std::string>{"a.pac", "c.pac", "m.pac", "k.pac", "z.pac"}));
    for (int i = 0; i < form.OyatuListBoxShelf->count(); ++i)  // line i shows entry i
        EXPECT_TRUE(form.OyatuListBoxShelf->item(i)->text().startsWith(
            QString::fromStdString(form.ShelfList.Entries[static_cast<std::size_t>(i)].FileName)));
    EXPECT_EQ(GetSelectedItems(form.OyatuListBoxShelf), (std::vector<int>{1}));
    EXPECT_EQ(form.OyatuListBoxShelf->currentRow(), 1);
    EXPECT_EQ(shelf->Header()->sortIndicatorSection(), daysColumn);

    emit shelf->Header()->sectionClicked(daysColumn);  // again: reversed
    EXPECT_EQ(ListChoices.Sort, (OyatuSortOrder{OyatuSortKey::DaysLeft, true}));
    EXPECT_EQ(form.ShelfList.Entries.front().FileName, "z.pac");
    EXPECT_EQ(GetSelectedItems(form.OyatuListBoxShelf), (std::vector<int>{3}));

    form.CommandInfoShelf->click();
    ASSERT_EQ(dialogs.infoWindows.size(), 1u);
    EXPECT_EQ(dialogs.infoWindows[0].FileName, "c.pac");

    // A refresh keeps the order and the selection; storing takes exactly the selected snack.
    form.FillShelfList();
    EXPECT_EQ(form.ShelfList.Entries.front().FileName, "z.pac");
    EXPECT_EQ(GetSelectedItems(form.OyatuListBoxShelf), (std::vector<int>{3}));
    form.CommandOutShelf->click();
    EXPECT_TRUE(fs::exists(root / "fridge" / "Room0" / "c.pac"));
    EXPECT_FALSE(fs::exists(root / "shelf" / "c.pac"));
    for (const char* other : {"a.pac", "m.pac", "k.pac", "z.pac"}) EXPECT_TRUE(fs::exists(root / "shelf" / other)) << other;
    ASSERT_EQ(form.RefList.Count, 1);
    EXPECT_EQ(form.RefList.Entries[0].FileName, "c.pac");

    // By title: あめ, かりんとう, ぜりー, まんじゅう; discarding line 2 discards ぜりー.
    ASSERT_EQ(form.OyatuListBoxShelf->count(), 4);
    emit shelf->Header()->sectionClicked(shelf->ColumnOf(OyatuSortKey::Title));
    EXPECT_EQ(ListChoices.Sort, (OyatuSortOrder{OyatuSortKey::Title, false}));
    order.clear();
    for (const OyatuEntry& e : form.ShelfList.Entries) order.push_back(e.FileName);
    EXPECT_EQ(order, (std::vector<std::string>{"a.pac", "k.pac", "z.pac", "m.pac"}));
    form.OyatuListBoxShelf->clearSelection();
    form.OyatuListBoxShelf->item(2)->setSelected(true);
    form.CommandDiscardShelf->click();
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_FALSE(fs::exists(root / "shelf" / "z.pac"));
    for (const char* other : {"a.pac", "m.pac", "k.pac"}) EXPECT_TRUE(fs::exists(root / "shelf" / other)) << other;
}

// The reorganising window's lists sort by the same header and move the snacks the user selected.
TEST_F(ListView, ReorganisingWindowSortsAndMovesTheSelectedSnack) {
    for (const auto& [name, title] : {std::pair{"b.pac", "ばなな"}, {"a.pac", "いも"}, {"c.pac", "あんず"}})
        ASSERT_EQ(WriteSnackFile((root / "fridge" / "Room0" / name).string(), title, OyatuHeader{}, 2), "");
    ListChoices.Sort = {OyatuSortKey::Title, false};
    AppSettings.RoomSelectedAtMove0 = 0;
    AppSettings.RoomSelectedAtMove1 = 1;
    OyatuMoveForm form;
    form.Form_Load();
    auto* left = qobject_cast<OyatuListBox*>(form.OyatuInRoomListBox[0]);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->ColumnOf(OyatuSortKey::FileName), -1);  // titles only
    EXPECT_EQ(form.OyatuInRoomListBox[0]->item(0)->text(), "あんず");
    EXPECT_EQ(form.OyatuInRoomListBox[0]->item(2)->text(), "ばなな");
    emit left->Header()->sectionClicked(left->ColumnOf(OyatuSortKey::Title));  // reversed
    EXPECT_EQ(form.OyatuInRoomListBox[0]->item(0)->text(), "ばなな");
    form.OyatuInRoomListBox[0]->item(1)->setSelected(true);  // いも
    form.CommandCopy[0]->click();
    EXPECT_TRUE(fs::exists(root / "fridge" / "Room1" / "a.pac"));
    EXPECT_FALSE(fs::exists(root / "fridge" / "Room0" / "a.pac"));
    EXPECT_EQ(form.OyatuInRoomListBox[0]->count(), 2);
}

// 表示: the two check entries and the sort order follow ListChoices and change every list.
TEST_F(ListView, ViewMenuTurnsColumnsOffAndChoosesTheOrder) {
    OyatuloadForm form;
    form.Form_Load();
    auto* shelf = qobject_cast<OyatuListBox*>(form.OyatuListBoxShelf);
    ASSERT_NE(shelf, nullptr);
    EXPECT_EQ(form.mnuView->text(), "表示");
    EXPECT_EQ(form.mnuShowIcons->text(), "アイコン");
    EXPECT_EQ(form.mnuShowDaysLeft->text(), "残り日数");
    EXPECT_TRUE(form.mnuShowIcons->isChecked());
    EXPECT_TRUE(form.mnuShowDaysLeft->isChecked());
    EXPECT_TRUE(form.mnuSortKey[0]->isChecked());

    form.mnuShowDaysLeft->trigger();
    EXPECT_FALSE(ListChoices.ShowDaysLeft);
    EXPECT_FALSE(form.mnuShowDaysLeft->isChecked());
    EXPECT_TRUE(shelf->Header()->isSectionHidden(shelf->ColumnOf(OyatuSortKey::DaysLeft)));
    form.mnuShowIcons->trigger();
    EXPECT_FALSE(ListChoices.ShowIcons);

    form.mnuSortKey[1]->trigger();  // by file name
    EXPECT_EQ(ListChoices.Sort.Key, OyatuSortKey::FileName);
    EXPECT_EQ(form.ShelfList.Entries.front().FileName, "a.pac");
    form.mnuSortDescending->trigger();
    EXPECT_TRUE(ListChoices.Sort.Descending);
    EXPECT_EQ(form.ShelfList.Entries.front().FileName, "z.pac");
    for (std::size_t i = 0; i < form.mnuSortKey.size(); ++i) EXPECT_EQ(form.mnuSortKey[i]->isChecked(), i == 1) << i;
}
