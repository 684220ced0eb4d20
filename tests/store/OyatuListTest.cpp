// Scanning snack directories, the list lines and the selection rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/OyatuList.h"
#include "platform/Cp932.h"
#include "tests/snacks/SnackTestFiles.h"

namespace {

std::vector<std::string> Names(const OyatuList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count; ++i) names.push_back(list.Entries[static_cast<std::size_t>(i)].FileName);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ScanOyatuDir, SizeLimitAndExtensionInAnyCase) {
    TempFolder dir("scan");
    ASSERT_EQ(WriteSnackFile(dir.File("small.pac"), "小さい", OyatuHeader{}, 0), "");
    for (auto [name, size] : {std::pair{"s4095.pac", 4095}, {"s4096.pac", 4096}, {"s4097.pac", 4097}}) {
        ASSERT_EQ(WriteSnackFile(dir.File(name), name, OyatuHeader{}, 0), "");
        std::filesystem::resize_file(dir.File(name), static_cast<std::uintmax_t>(size));
    }
    for (const char* name : {"CAPS.PAC", "Mixed.Pac"}) ASSERT_EQ(WriteSnackFile(dir.File(name), name, OyatuHeader{}, 0), "");
    for (const char* name : {"x.pak", "y.pac.bak", "pac", "z.pacx"}) WriteBytes(dir.File(name), {1, 2, 3});
    std::filesystem::create_directory(dir.File("folder.pac"));
    ASSERT_EQ(::mkfifo(dir.File("pipe.pac").c_str(), 0600), 0);  // opening it for reading would wait for a writer

    OyatuList list;
    list.Count = 99;
    ScanOyatuDir(list, dir.Path());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"CAPS.PAC", "Mixed.Pac", "s4095.pac", "small.pac"}));
    for (int i = 0; i < list.Count; ++i) {
        const OyatuEntry& e = list.Entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.Title, e.FileName == "small.pac" ? "小さい" : e.FileName);
    }

    // The same with a trailing separator; a missing directory gives an empty list.
    OyatuList again;
    ScanOyatuDir(again, dir.Path() + "/");
    EXPECT_EQ(Names(again), Names(list));
    ScanOyatuDir(list, dir.File("missing"));
    EXPECT_EQ(list.Count, 0);
}

// A large folder is read by several threads: every snack is listed once, with its own title and record, in
// the order the folder yields the names, and the files that are no snacks are left out as in a small one.
TEST(ScanOyatuDir, ALargeFolderListsEverySnackOnceInTheFoldersOrder) {
    TempFolder dir("scan-large");
    constexpr int kSnacks = 3000;
    for (int i = 0; i < kSnacks; ++i) {
        OyatuHeader header;
        header.NumbersLeft = static_cast<std::int16_t>(1 + i % 7);
        const std::string name = "n" + std::to_string(i) + ".pac";
        ASSERT_EQ(WriteSnackFile(dir.File(name), "おやつ" + std::to_string(i), header, 0), "");
    }
    WriteBytes(dir.File("big.pac"), std::vector<std::uint8_t>(5000, 1));
    std::vector<std::string> yielded;  // the snacks' names as the folder yields them
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename() != "big.pac") yielded.push_back(entry.path().filename().string());

    OyatuList list;
    ScanOyatuDir(list, dir.Path());
    ASSERT_EQ(list.Count, kSnacks);
    for (int i = 0; i < list.Count; ++i) {
        const OyatuEntry& e = list.Entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.FileName, yielded[static_cast<std::size_t>(i)]);
        EXPECT_EQ(e.FolderOrder, i);
        const int n = std::stoi(e.FileName.substr(1));
        EXPECT_EQ(e.Title, "おやつ" + std::to_string(n));
        EXPECT_EQ(e.Header.NumbersLeft, 1 + n % 7);
    }
}

TEST(ShowOyatuList, SeventeenByteColumn) {
    const std::string title = "おやつ";
    struct Case { std::string name; std::string column; };
    const Case cases[] = {
        {"a.pac", "a.pac            "},                  // padded to 17 bytes
        {"abcdefghijklm.pac", "abcdefghijklm.pac"},      // exactly 17 bytes
        {"abcdefghijklmn.pac", "abcdefghijklmn.pa"},     // 18 bytes cut to 17
        {"ぶどうゼリー_とても.pac", "ぶどうゼリー_とて"},  // 17 bytes ending on a whole character
        {"おやつのつめあわせ.pac", "おやつのつめあわ "},   // byte 17 is a lead byte: shown as a blank
        {"ab", "ab               "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToCp932(c.column).size(), 17u) << c.column;
        OyatuEntry e{c.name, title};
        EXPECT_EQ(OyatuListLine(e, kOyatuListNameAndTitle), c.column + "  " + title) << c.name;
        EXPECT_EQ(OyatuListLine(e, kOyatuListTitle), title);
        EXPECT_EQ(OyatuListLine(e, kOyatuListFileName), c.name);
    }
    OyatuList list{2, {{"1.pac", "一"}, {"2.pac", "二"}, {"stale.pac", "古い"}}};
    EXPECT_EQ(OyatuListLines(list, kOyatuListTitle), (std::vector<std::string>{"一", "二"}));
}

TEST(Selection, AscendingOrderAndTheNoSelectionMessage) {
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    OyatuList list{4, {{"0.pac", ""}, {"1.pac", ""}, {"2.pac", ""}, {"3.pac", ""}}};

    EXPECT_EQ(GetSelectedItems({3, 1}, 4), (std::vector<int>{1, 3}));
    EXPECT_EQ(GetSelectedItems({2, 2, 7, -1}, 4), (std::vector<int>{2}));
    EXPECT_EQ(SelectedOyatuPaths(list, "/room", {3, 1}, "ヒヤボ"),
              (std::vector<std::string>{"/room/1.pac", "/room/3.pac"}));
    EXPECT_EQ(SelectedOyatuPaths(list, "/room/", {0}, "ヒヤボ"), (std::vector<std::string>{"/room/0.pac"}));
    EXPECT_TRUE(dialogs.messages.empty());

    EXPECT_TRUE(SelectedOyatuPaths(list, "/room", {}, "ヒヤボ").empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "おやつを選んでください");
    EXPECT_EQ(dialogs.messages[0].caption, "ヒヤボ");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::Ok);
    SetCurrentDialogs(nullptr);
}

// One read gives a list line its title and record; the stored day comes from the stored-date file of the
// snacks that have one when it is first needed, and the icon is read on its own when the line is shown.
TEST(ScanOyatuDir, RecordIconAndStoredDay) {
    TempFolder dir("scan_fields");
    OyatuHeader header;
    header.NumbersLeft = 4;
    header.LimitDays = 21;
    header.OpenYear = 2001;
    header.OpenMonth = 2;
    header.OpenDay = 3;
    ASSERT_EQ(WriteSnackFile(dir.File("kept.pac"), "しまった", header, 2), "");
    ASSERT_EQ(WriteSnackFile(dir.File("loose.PAC"), "出した", OyatuHeader{}, 1), "");
    std::ofstream(dir.File("kept.osd")) << "37000\r\n\r\n";
    std::ofstream(dir.File("orphan.osd")) << "36000\r\n";
    WriteBytes(dir.File("short.pac"), std::vector<std::uint8_t>(100, 0));  // no record, no icon: all zero

    OyatuList list;
    ScanOyatuDir(list, dir.Path());
    EXPECT_EQ(list.Directory, dir.Path());
    ASSERT_EQ(list.Count, 3);
    for (const OyatuEntry& e : list.Entries) {
        if (e.FileName == "kept.pac") {
            EXPECT_EQ(e.Header, header);
            EXPECT_EQ(ReadOyatuIconPair(dir.File(e.FileName)), MakeSampleIconPair(2));
            EXPECT_TRUE(e.StoredDayPending);  // read when first needed
            OyatuEntry read = e;
            ReadPendingStoredDay(read, list.Directory);
            EXPECT_EQ(read.StoredDay, 37000);
            EXPECT_FALSE(read.StoredDayPending);
        } else if (e.FileName == "loose.PAC") {
            EXPECT_EQ(ReadOyatuIconPair(dir.File(e.FileName)), MakeSampleIconPair(1));
            EXPECT_FALSE(e.StoredDayPending);  // "loose.osd" does not exist
            EXPECT_EQ(e.StoredDay, 0);
        } else {
            EXPECT_EQ(e.FileName, "short.pac");
            EXPECT_EQ(e.Header, OyatuHeader{});
            EXPECT_TRUE(ReadOyatuIconPair(dir.File(e.FileName)).empty());
            EXPECT_EQ(e.Title, "");
        }
    }
}

namespace {

OyatuEntry Snack(const std::string& name, const std::string& title, std::int16_t limitDays, bool opened = true,
                 int storedDay = 0) {
    OyatuEntry e;
    e.FileName = name;
    e.Title = title;
    e.Header.LimitDays = limitDays;
    if (opened) {
        e.Header.OpenYear = 2000;
        e.Header.OpenMonth = 1;
        e.Header.OpenDay = 1;
    }
    e.StoredDay = storedDay;
    return e;
}

std::vector<std::string> Order(const OyatuList& list) {
    std::vector<std::string> names;
    for (const OyatuEntry& e : list.Entries) names.push_back(e.FileName);
    return names;
}

}  // namespace

// The entries themselves are sorted, so that line i still shows entry i; Descending reverses.
TEST(SortOyatuList, ByNameTitleAndDaysLeft) {
    const int today = DateSerial(2000, 1, 1) + 10;  // ten days after the opening
    OyatuList list;
    list.Entries = {Snack("b.pac", "ぶどう", 12), Snack("A.pac", "りんご", -1), Snack("c.pac", "あめ", 5),
                    Snack("d.pac", "いちご", 30, false), Snack("e.pac", "ぶどう", 14)};
    list.Count = 5;
    struct Case {
        OyatuSortOrder order;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{OyatuSortKey::None, false}, {"b.pac", "A.pac", "c.pac", "d.pac", "e.pac"}},
        {{OyatuSortKey::FileName, false}, {"A.pac", "b.pac", "c.pac", "d.pac", "e.pac"}},
        {{OyatuSortKey::FileName, true}, {"e.pac", "d.pac", "c.pac", "b.pac", "A.pac"}},
        {{OyatuSortKey::Title, false}, {"c.pac", "d.pac", "b.pac", "e.pac", "A.pac"}},
        // Spoiled first, then the fewest days left, then unopened, then those without a period.
        {{OyatuSortKey::DaysLeft, false}, {"c.pac", "b.pac", "e.pac", "d.pac", "A.pac"}},
        {{OyatuSortKey::DaysLeft, true}, {"A.pac", "d.pac", "e.pac", "b.pac", "c.pac"}},
    };
    for (const Case& c : cases) {
        OyatuList sorted = list;
        SortOyatuList(sorted, c.order, false, today);
        EXPECT_EQ(Order(sorted), c.expected) << static_cast<int>(c.order.Key) << c.order.Descending;
    }

    // Letter case is folded for ASCII only; names equal under folding keep a fixed order (their bytes).
    OyatuList cased;
    cased.Entries = {Snack("b.pac", "", 1), Snack("B.pac", "", 1), Snack("a_.pac", "", 1), Snack("A.pac", "", 1),
                     Snack("Ｂ.pac", "", 1), Snack("a.pac", "", 1)};
    cased.Count = 6;
    SortOyatuList(cased, {OyatuSortKey::FileName, false}, false, today);
    EXPECT_EQ(Order(cased), (std::vector<std::string>{"A.pac", "a.pac", "a_.pac", "B.pac", "b.pac", "Ｂ.pac"}));

    // In the fridge the days stand still at the stored day, read for the sort where it is pending.
    OyatuList room;
    room.Entries = {Snack("late.pac", "", 30, true, DateSerial(2000, 1, 1) + 25),
                    Snack("early.pac", "", 30, true, DateSerial(2000, 1, 1) + 2)};
    room.Count = 2;
    SortOyatuList(room, {OyatuSortKey::DaysLeft, false}, true, today + 100);
    EXPECT_EQ(Order(room), (std::vector<std::string>{"late.pac", "early.pac"}));

    TempFolder dir("sort_stored");
    for (const char* name : {"late.pac", "early.pac", "none.pac"})
        ASSERT_EQ(WriteSnackFile(dir.File(name), name, Snack(name, "", 30).Header, 0), "");
    std::ofstream(dir.File("late.osd")) << DateSerial(2000, 1, 1) + 25 << "\r\n";
    std::ofstream(dir.File("early.osd")) << DateSerial(2000, 1, 1) + 2 << "\r\n";
    ScanOyatuDir(room, dir.Path());
    SortOyatuList(room, {OyatuSortKey::DaysLeft, false}, true, DateSerial(2000, 1, 1) + 27);
    EXPECT_EQ(Order(room), (std::vector<std::string>{"none.pac", "late.pac", "early.pac"}));  // none.pac: 3 days
}

// Back to 並べ替えなし, a sorted list shows the folder's order again at once, without a new scan.
TEST(SortOyatuList, ByNothingGoesBackToTheFoldersOrder) {
    TempFolder dir("sort_none");
    for (const char* name : {"m.pac", "b.pac", "x.pac", "a.pac", "k.pac", "c.pac"})
        ASSERT_EQ(WriteSnackFile(dir.File(name), name, Snack(name, "", 30).Header, 0), "");
    OyatuList list;
    ScanOyatuDir(list, dir.Path());
    const std::vector<std::string> folderOrder = Order(list);
    for (OyatuSortOrder order : {OyatuSortOrder{OyatuSortKey::FileName, false}, OyatuSortOrder{OyatuSortKey::FileName, true}}) {
        SortOyatuList(list, order, false, DateSerial(2000, 1, 1));
        ASSERT_NE(Order(list), folderOrder);  // the folder does not happen to yield this order
        SortOyatuList(list, {OyatuSortKey::None, false}, false, DateSerial(2000, 1, 1));
        EXPECT_EQ(Order(list), folderOrder);
    }
}

TEST(Selection, LinesOfFileNamesAfterARefresh) {
    OyatuList list;
    list.Entries = {Snack("a.pac", "", 1), Snack("b.pac", "", 1), Snack("c.pac", "", 1)};
    list.Count = 3;
    EXPECT_EQ(LinesOfFileNames(list, {"c.pac", "gone.pac", "a.pac"}), (std::vector<int>{0, 2}));
    EXPECT_TRUE(LinesOfFileNames(list, {}).empty());
}
