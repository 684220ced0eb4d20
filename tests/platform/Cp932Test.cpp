// CP932 conversion and byte-limited cuts.
#include <gtest/gtest.h>

#include "platform/Cp932.h"

using namespace platform;

// Checks conversion to and from CP932, cuts at a byte limit and the choice between the two
// encodings, against literal bytes and round trips.
TEST(Cp932, RoundTripsJapaneseText) {
    const std::string text = "おやつ＠冷蔵庫ABC～";
    std::string bytes = ToCp932(text);
    EXPECT_EQ(bytes.substr(0, 2), "\x82\xA8");  // お
    EXPECT_EQ(FromCp932(bytes), text);
}

TEST(Cp932, UnconvertibleCharactersAreReplacedAndReported) {
    bool lossy = false;
    // The literal is in two pieces because \xA9b would be read as one hex escape.
    EXPECT_EQ(ToCp932("a\xF0\x9F\x8D\xA9" "b", &lossy), "a?b");  // a doughnut emoji has no CP932 form
    EXPECT_TRUE(lossy);
    ToCp932("abc", &lossy);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(FromCp932("a\x81"), "a\xEF\xBF\xBD");  // a lead byte without its trail byte
}

TEST(Cp932, CutNeverSplitsADoubleByteCharacter) {
    std::string bytes = ToCp932("ab冷蔵");  // 2 + 2 + 2 bytes
    struct Case { std::size_t limit; std::size_t cut; bool split; };
    // Limit 3 falls inside the first kanji (bytes 2 and 3), so the cut goes back to 2 and reports
    // a split; limit 99 stops at the size, 6.
    for (Case c : {Case{0, 0, false}, Case{3, 2, true}, Case{4, 4, false}, Case{5, 4, true}, Case{6, 6, false},
                   Case{99, 6, false}}) {
        Cp932Cut r = CutCp932(bytes, c.limit);
        EXPECT_EQ(r.cut, c.cut) << c.limit;
        EXPECT_EQ(r.splitChar, c.split) << c.limit;
        EXPECT_EQ(r.bytes, bytes.substr(0, c.cut));
    }
}

TEST(Cp932, DecodesUtf8OrCp932) {
    EXPECT_EQ(DecodeUtf8OrCp932("戸棚"), "戸棚");
    EXPECT_EQ(DecodeUtf8OrCp932(ToCp932("戸棚")), "戸棚");
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong form
}
