// Day numbers and the stored-date file.
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include "common/DateSerial.h"
#include "hiyabo/store/StoredDate.h"
#include "tests/snacks/SnackTestFiles.h"

TEST(DateSerialScale, KnownDaysAndRoundTrips) {
    struct Case { int y, m, d, serial; };
    const Case cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61}, {2000, 1, 1, 36526},
        {2000, 2, 29, 36585}, {2000, 3, 1, 36586}, {2100, 3, 1, 73110}, {1800, 1, 1, -36522}, {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateSerial(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(SerialToDate(c.serial), (CalendarDate{c.y, c.m, c.d})) << c.serial;
    }
    // Every day of four centuries converts back to itself, one day after the other.
    CalendarDate previous = SerialToDate(-1);
    for (int s = 0; s < 146097; ++s) {
        CalendarDate d = SerialToDate(s);
        ASSERT_EQ(DateSerial(d.Year, d.Month, d.Day), s);
        bool nextDay = d.Day == previous.Day + 1 && d.Month == previous.Month && d.Year == previous.Year;
        bool nextMonth = d.Day == 1 && (d.Month == previous.Month + 1 || (d.Month == 1 && d.Year == previous.Year + 1));
        ASSERT_TRUE(nextDay || nextMonth) << s;
        previous = d;
    }
    // Months and days outside their range carry over.
    EXPECT_EQ(DateSerial(2000, 0, 0), DateSerial(1999, 11, 30));
    EXPECT_EQ(DateSerial(2000, 13, 1), DateSerial(2001, 1, 1));
    EXPECT_EQ(DateSerial(2000, 2, 30), DateSerial(2000, 3, 1));
    EXPECT_EQ(DateSerial(2001, 2, 29), DateSerial(2001, 3, 1));
    EXPECT_EQ(DateSerial(2000, -1, 1), DateSerial(1999, 11, 1));
}

TEST(DateSerialScale, TodayIsPinnedByTests) {
    SetTodayForTesting(36526);
    EXPECT_EQ(TodaySerial(), 36526);
    ClearTodayForTesting();
    EXPECT_GT(TodaySerial(), DateSerial(2020, 1, 1));
}

TEST(StoredDateFile, ExactBytesAndPath) {
    TempFolder dir("stored_date");
    const std::string snack = dir.File("my snack.pac");
    EXPECT_EQ(StoredDatePath(snack), dir.File("my snack.osd"));
    SetTodayForTesting(36526);
    EXPECT_EQ(WriteStoredDate(snack), 36526);
    const std::string bytes = [&] { auto b = ReadBytes(dir.File("my snack.osd")); return std::string(b.begin(), b.end()); }();
    EXPECT_EQ(bytes, "36526\r\n\r\n");
    EXPECT_EQ(ReadStoredDate(snack), 36526);

    SetTodayForTesting(36530);  // replaced, not appended
    EXPECT_EQ(WriteStoredDate(snack), 36530);
    EXPECT_EQ(ReadStoredDate(snack), 36530);
    EXPECT_EQ(std::filesystem::file_size(dir.File("my snack.osd")), 9u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no leftovers

    EXPECT_EQ(WriteStoredDate(dir.File("missing/a.pac")), 0);
    ClearTodayForTesting();
}

TEST(StoredDateFile, TolerantReading) {
    TempFolder dir("stored_read");
    const std::string snack = dir.File("a.pac");
    struct Case { const char* content; int day; };
    const Case cases[] = {
        {"36526\r\n\r\n", 36526}, {" 36526 \r\n", 36526}, {"36526", 36526}, {"\t36526\n", 36526},
        {"\r\n 36526\r\n", 36526}, {"36526 99\r\n", 36526}, {"+7\r\n", 7}, {"-3\r\n", -3},
        {"", 0}, {"   \r\n", 0}, {"abc\r\n", 0}, {"12abc", 0}, {"99999999999\r\n", 0}, {"-", 0},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.File("a.osd"), std::vector<std::uint8_t>(c.content, c.content + std::strlen(c.content)));
        EXPECT_EQ(ReadStoredDate(snack), c.day) << '"' << c.content << '"';
    }
    std::filesystem::remove(dir.File("a.osd"));
    EXPECT_EQ(ReadStoredDate(snack), 0);
    ASSERT_EQ(::mkfifo(dir.File("a.osd").c_str(), 0600), 0);  // not a file: read as no stored day, without waiting
    EXPECT_EQ(ReadStoredDate(snack), 0);
    std::filesystem::remove(dir.File("a.osd"));
    std::filesystem::create_symlink("/dev/zero", dir.File("a.osd"));  // a device: not read on without end
    EXPECT_EQ(ReadStoredDate(snack), 0);
}

// The number is never cut where the reader's look at the file ends.
TEST(StoredDateFile, ANumberIsReadWholeOrNotAtAll) {
    TempFolder dir("stored_cut");
    const std::string snack = dir.File("a.pac");
    struct Case { std::size_t blanks; const char* number; int day; };
    const Case cases[] = {
        {252, "36526\r\n", 36526},  // crosses byte 256
        {505, "36526", 36526},        // ends right at the file's end, just inside the first 512 bytes
        {506, "36526\r\n", 36526},  // the line end lies beyond byte 512, the number does not
        {510, "36526\r\n", 0},      // would be cut at byte 512: no number rather than 36
    };
    for (const Case& c : cases) {
        const std::string content = std::string(c.blanks, ' ') + c.number;
        WriteBytes(dir.File("a.osd"), std::vector<std::uint8_t>(content.begin(), content.end()));
        EXPECT_EQ(ReadStoredDate(snack), c.day) << c.blanks << " blanks";
    }
}
