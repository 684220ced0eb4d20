// The line walker used on archive listings.
#include <gtest/gtest.h>

#include "common/SplitLine.h"

// Walks CR LF separated text with positions counted from 1. EOS is already true on the last line,
// not behind it, so a loop has to use the current line before asking.
TEST(SplitLine, WalksForwardAndBackWithEmptyLines) {
    SplitLine s;
    s.SetMultilineText("a\r\n\r\nb");
    EXPECT_EQ(s.Currentline(), "a");
    EXPECT_FALSE(s.EOS());
    EXPECT_EQ(s.Nextline(), "");
    EXPECT_EQ(s.Nextline(), "b");
    EXPECT_EQ(s.CurrentPosition(), 3);
    EXPECT_TRUE(s.EOS());
    // A step past the end returns an empty string, just as an empty line does, so the position or
    // EOS has to tell them apart.
    EXPECT_EQ(s.Nextline(), "");  // already on the last line
    EXPECT_EQ(s.CurrentPosition(), 3);
    s.SetCurrentPosition(1);
    EXPECT_EQ(s.Currentline(), "a");
    EXPECT_FALSE(s.EOS());
}

TEST(SplitLine, EmptyFirstLineAndMovingBack) {
    SplitLine s;
    s.SetMultilineText("\r\na\r\nb");
    s.SetCurrentPosition(3);
    EXPECT_EQ(s.Currentline(), "b");
    EXPECT_EQ(s.PreviousLine(), "a");
    EXPECT_EQ(s.PreviousLine(), "");
    EXPECT_EQ(s.CurrentPosition(), 1);
    EXPECT_EQ(s.PreviousLine(), "");  // stays on line 1
    EXPECT_EQ(s.CurrentPosition(), 1);
}

TEST(SplitLine, OneLineTextAndLoneLineFeeds) {
    SplitLine s;
    s.SetMultilineText("x\ny\rz");
    EXPECT_EQ(s.Currentline(), "x\ny\rz");
    EXPECT_TRUE(s.EOS());
}

TEST(SplitLine, PositionsOutOfRangeStopAtTheEnds) {
    SplitLine s;
    s.SetMultilineText("1\r\n2\r\n3");
    // Positions out of range are clamped: 100 becomes 3 and -5 becomes 1.
    s.SetCurrentPosition(100);
    EXPECT_EQ(s.CurrentPosition(), 3);
    EXPECT_EQ(s.Currentline(), "3");
    s.SetCurrentPosition(-5);
    EXPECT_EQ(s.CurrentPosition(), 1);
    EXPECT_EQ(s.Currentline(), "1");
    // Empty text counts as one empty line, so position 6 becomes 1.
    s.SetMultilineText("");
    s.SetCurrentPosition(6);
    EXPECT_EQ(s.CurrentPosition(), 1);
    EXPECT_EQ(s.Currentline(), "");
}
