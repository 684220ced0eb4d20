// The snack lists' view choices: their own section of the settings file, defaults, and the described keys untouched.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/Oyatuload.h"
#include "platform/ProgramInfo.h"
#include "tests/support/TempDir.h"

namespace {

// Checks that the global ListChoices survives a save and a load through hiyabo.ini, and that bad
// or absent values give the defaults. The fixture makes a temporary folder the program's folder,
// so the tests can write and read the settings file there directly. Before a load the tests set
// ListChoices to something other than the expected result, so that the values have to come from
// the load.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ListChoicesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramInfoForTesting(temp.path().string(), "hiyabo"); }
    void TearDown() override {
        platform::SetProgramInfoForTesting("", "");
        // ListChoices outlives the fixture, so it is put back for the tests that follow.
        ListChoices = OyatuListChoices{};
    }
    TempDir temp{"list_choices"};
};

}  // namespace

TEST_F(ListChoicesTest, DefaultsWithoutFileOrSection) {
    // Each value here differs from its default, so a load that left the choices alone would fail.
    ListChoices = {false, false, {OyatuSortKey::Title, true}};
    LoadListChoices();
    EXPECT_EQ(ListChoices, OyatuListChoices{});
    EXPECT_TRUE(ListChoices.ShowIcons);
    EXPECT_TRUE(ListChoices.ShowDaysLeft);
    EXPECT_EQ(ListChoices.Sort.Key, OyatuSortKey::None);

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load. ShowDaysLeft is not in the section at all.
    std::ofstream(temp / "hiyabo.ini") << "[OyatuListView]\nShowIcons=maybe\nSortKey=Colour\n";
    LoadListChoices();
    EXPECT_EQ(ListChoices, OyatuListChoices{});  // unreadable values take their defaults
}

TEST_F(ListChoicesTest, KeptInTheirOwnSectionBesideTheDescribedKeys) {
    const std::string described =
        "[hiyabo]\nPostPetDir=/p\nPostPetOyatuDir=/p/おやつ\nOyatuDir=/f\nCurrentRoomNumber=2\nOyatuPictureFile=/k.opf\n";
    std::ofstream(temp / "hiyabo.ini") << described;
    for (OyatuSortKey key : {OyatuSortKey::FileName, OyatuSortKey::Title, OyatuSortKey::DaysLeft}) {
        ListChoices = {false, true, {key, true}};
        SaveListChoices();
        const OyatuListChoices saved = ListChoices;
        // Back to the defaults, or the comparison would pass without anything being read.
        ListChoices = OyatuListChoices{};
        LoadListChoices();
        EXPECT_EQ(ListChoices, saved) << SortKeyName(key);
    }
    const std::string text = ReadText(temp / "hiyabo.ini");
    // The prefix is compared byte for byte after three saves, so neither the order nor the
    // Japanese path may change.
    EXPECT_EQ(text.substr(0, described.size()), described);  // the described section as it was, first
    EXPECT_NE(text.find("[OyatuListView]"), std::string::npos);
    EXPECT_NE(text.find("SortKey=DaysLeft"), std::string::npos);

    // Saving the described settings leaves the choices where they are.
    LoadSettings();
    // The load comes first so that the save writes back the values of this file.
    SaveSettings();
    ListChoices = OyatuListChoices{};
    LoadListChoices();
    // These are the values of the loop's last round: icons off, sorted by DaysLeft.
    EXPECT_FALSE(ListChoices.ShowIcons);
    EXPECT_EQ(ListChoices.Sort.Key, OyatuSortKey::DaysLeft);
}
