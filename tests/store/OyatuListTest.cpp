// Scanning snack directories, the list lines and the selection rule.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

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
