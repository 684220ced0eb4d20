// What the long commands tell the user about the snacks they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/LongWork.h"
#include "hiyabo/store/Rooms.h"
#include "tests/snacks/SnackTestFiles.h"

namespace {

const std::string kWindowsName = "\x82\xE8\x82\xF1\x82\xB2.pac";  // りんご.pac as Windows names it

}  // namespace

// Names carried over from Windows (CP932 bytes) are shown decoded, the first ten and how many more.
TEST(OyatuNamesText, NamesAsTheUserReadsThem) {
    EXPECT_EQ(OyatuNamesText({"a.pac", kWindowsName}), "「a.pac」「りんご.pac」");
    std::vector<std::string> many(12, "x.pac");
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "「x.pac」";
    EXPECT_EQ(OyatuNamesText(many), ten + "ほか2個");
}

// A move between rooms shows such a name decoded in its progress window, and moves the file by its bytes.
TEST(OyatuNamesText, AMoveShowsWindowsNamesDecoded) {
    TempFolder fridge("long_work_move");
    const std::string from = fridge.File("Room0"), to = fridge.File("Room1");
    std::filesystem::create_directories(from);
    for (const std::string& name : {std::string("a.pac"), kWindowsName})
        ASSERT_EQ(WriteSnackFile(from + "/" + name, "おやつ", OyatuHeader{}, 0), "");
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    MoveOyatuBetweenRooms(from, to, {"a.pac", kWindowsName});
    SetCurrentDialogs(nullptr);
    std::vector<std::string> texts;
    for (const auto& step : dialogs.progressSteps) texts.push_back(step.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "りんご.pac"), texts.end()) << ::testing::PrintToString(texts);
    EXPECT_TRUE(std::filesystem::exists(to + "/" + kWindowsName));
    EXPECT_TRUE(dialogs.messages.empty());
}
