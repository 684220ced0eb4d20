// What the long commands tell the user about the snacks they name.
#include <gtest/gtest.h>

#include "hiyabo/store/LongWork.h"

// Names carried over from Windows (CP932 bytes) are shown decoded, the first ten and how many more.
TEST(OyatuNamesText, NamesAsTheUserReadsThem) {
    EXPECT_EQ(OyatuNamesText({"a.pac", "\x82\xE8\x82\xF1\x82\xB2.pac"}), "「a.pac」「りんご.pac」");
    std::vector<std::string> many(12, "x.pac");
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "「x.pac」";
    EXPECT_EQ(OyatuNamesText(many), ten + "ほか2個");
}
