// The reminders' logic: which shelf snacks are told, in what words, once per state, and never a changed file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "common/DateSerial.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Reminders.h"
#include "platform/ProgramInfo.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Checks the reminders in layers: the reckoning over entries built in memory, the record file's
// round trip, the whole check against a shelf folder on disk, then the saved choices and the
// command line. kToday pins the calendar, so shelves are described in days since opening and texts
// like あと2日 hold on whatever date the tests run. HeaderOf turns those days into stored dates for
// both the in-memory entries and the snack files. The record one check returns goes into the next,
// which is how the once-per-state tests move through time.
const int kToday = DateSerial(2026, 3, 10);

// A snack opened `openedDaysAgo` days before kToday (-1: unopened) with a period of `limit` days.
struct ShelfSnack {
    std::string FileName;
    std::string Title;
    int OpenedDaysAgo;
    // Days left are Limit minus OpenedDaysAgo: 8 of 10 leaves 2, and 5 of 5 leaves 0, which
    // already counts as spoiled. -1 is a snack without a limit.
    std::int16_t Limit;
};

// Counts the opening date back from kToday: 8 gives 2 March 2026.
OyatuHeader HeaderOf(int openedDaysAgo, std::int16_t limit) {
    OyatuHeader h;
    h.NumbersLeft = 1;
    h.LimitDays = limit;
    // 0 means opened today and gets a date; a negative value leaves the date fields at the
    // header's defaults.
    if (openedDaysAgo >= 0) {
        const CalendarDate d = SerialToDate(kToday - openedDaysAgo);
        h.OpenYear = static_cast<std::int16_t>(d.Year);
        h.OpenMonth = static_cast<std::int16_t>(d.Month);
        h.OpenDay = static_cast<std::int16_t>(d.Day);
    }
    return h;
}

// Keeps the order given, so a test can damage shelf[0] or shelf[1] afterwards and know which snack
// it hit.
std::vector<OyatuEntry> Entries(const std::vector<ShelfSnack>& snacks) {
    std::vector<OyatuEntry> entries;
    for (const ShelfSnack& s : snacks) entries.push_back({s.FileName, s.Title, HeaderOf(s.OpenedDaysAgo, s.Limit)});
    return entries;
}

// File name to bytes, for comparing a folder before and after: a file added, removed, renamed or
// rewritten makes the maps differ. Times are not compared.
std::map<std::string, std::string> Contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

}  // namespace

TEST(ReminderReckoning, EachShelfStateGivesItsNotice) {
    struct Case {
        const char* name;
        std::vector<ShelfSnack> shelf;
        ReminderNotice expected;  // empty summary: nothing to tell
    };
    // Fewest days left come first and ties keep shelf order: with 3, 1, 2 and 1 days left the body
    // names B, D and C and counts A as ほか1個. A line break in a title becomes a space, and an empty
    // title gives way to the file name.
    const std::vector<Case> cases = {
        {"one soon", {{"a.pac", "いちご", 8, 10}, {"c.pac", "あめ", 1, 30}},
         {"戸棚のおやつ1個が3日以内に期限切れになります", "いちご（あと2日）", {"a.pac"}}},
        {"soonest titles first, the rest counted",
         {{"a.pac", "A", 7, 10}, {"b.pac", "B", 9, 10}, {"c.pac", "C", 8, 10}, {"d.pac", "D\r\nつづき", 9, 10}},
         {"戸棚のおやつ4個が3日以内に期限切れになります", "B（あと1日）\nD つづき（あと1日）\nC（あと2日）\nほか1個",
          {"b.pac", "d.pac", "c.pac", "a.pac"}}},
        {"just spoiled", {{"b.pac", "せんべい", 5, 5}, {"z.pac", "", 7, 5}},
         {"戸棚のおやつ2個が期限切れになりました", "z.pac（期限切れ）\nせんべい（期限切れ）", {"z.pac", "b.pac"}}},
        {"both", {{"a.pac", "A", 8, 10}, {"b.pac", "B", 6, 5}},
         {"戸棚のおやつ1個が期限切れ、1個が3日以内に期限切れになります", "B（期限切れ）\nA（あと2日）", {"b.pac", "a.pac"}}},
        {"nothing near",
         {{"u.pac", "unopened", -1, 1}, {"n.pac", "no limit", 100, -1}, {"l.pac", "long", 1, 30},
          {"o.pac", "spoiled long ago", 40, 5}, {"x.pac", "odd period", 1, -7}}},
        {"empty shelf", {}},
    };
    for (const Case& c : cases) {
        // The empty record stands for a first check, so nothing is held back as already told.
        const ReminderReckoning r = ReckonReminders(Entries(c.shelf), kToday, 3, {});
        const ReminderNotice notice = r.Announce.empty() ? ReminderNotice{} : ReminderNoticeOf(r.Announce, 3);
        EXPECT_EQ(notice, c.expected) << c.name << ": " << notice.Summary << " / " << notice.Body;
        // Snacks that are only counted in the body are recorded too: the four-snack case expects
        // four entries.
        EXPECT_EQ(r.Record.size(), c.expected.FileNames.size()) << c.name;
    }
}

TEST(ReminderReckoning, DamagedRecordsAreUnknownNotSpoiling) {
    // With sound dates both would have 3 days left and be announced as soon, so silence can only
    // come from the damaged dates.
    std::vector<OyatuEntry> shelf = Entries({{"m.pac", "month 13", 0, 3}, {"d.pac", "day 31 of April", 0, 3}});
    shelf[0].Header.OpenMonth = 13;
    shelf[1].Header.OpenYear = 2026;
    shelf[1].Header.OpenMonth = 4;
    shelf[1].Header.OpenDay = 31;
    const ReminderReckoning r = ReckonReminders(shelf, kToday, 3, {});
    EXPECT_TRUE(r.Announce.empty());
    EXPECT_TRUE(r.Record.empty());
}

// Told once per state: again only when a snack moves on to spoiled, or another snack takes its name.
TEST(ReminderReckoning, EachSnackIsToldOncePerState) {
    ReminderRecord record;
    const auto check = [&](const std::vector<ShelfSnack>& shelf, int day) {
        ReminderReckoning r = ReckonReminders(Entries(shelf), day, 3, record);
        // The new record replaces the old one even when nothing is told; this is how snacks that
        // are no longer news drop out.
        record = r.Record;
        std::vector<std::string> told;
        for (const ReminderSnack& s : r.Announce) told.push_back(s.FileName);
        return told;
    };
    using Names = std::vector<std::string>;
    const std::vector<ShelfSnack> shelf = {{"a.pac", "A", 8, 10}, {"b.pac", "B", 0, 30}};
    EXPECT_EQ(check(shelf, kToday), Names{"a.pac"});
    EXPECT_EQ(check(shelf, kToday), Names{});
    EXPECT_EQ(check(shelf, kToday + 1), Names{});       // one day less, still "soon"
    EXPECT_EQ(check(shelf, kToday + 2), Names{"a.pac"});  // spoiled now
    EXPECT_EQ(check(shelf, kToday + 3), Names{});
    // Snack a is 38 days past its period and b 10. Although b was never told, it went by too long
    // ago to announce.
    EXPECT_EQ(check(shelf, kToday + 40), Names{});  // both spoiled long before this check: not news any more
    EXPECT_TRUE(record.empty());
    // A fresh snack under a told name is another snack.
    record = ReckonReminders(Entries({{"a.pac", "A", 8, 10}}), kToday, 3, {}).Record;
    // Name, state and days left (9 of 11 leaves 2) match the record; the opening date and the
    // period do not, so the name alone must not silence it.
    EXPECT_EQ(check({{"a.pac", "A again", 9, 11}}, kToday), Names{"a.pac"});
}

TEST(ReminderRecordFile, ReadsBackWhatItWroteAndSkipsWhatItDoesNotUnderstand) {
    TempDir temp("reminder_record");
    const std::string path = (temp / "record").string();
    // Tab and line end separate the file's fields and records, and % starts an escape, so names
    // holding them must survive the round trip.
    const ReminderRecord record = {{"a b.pac", ReminderState::Soon, 46000, 10},
                                   {"tab\tand\nline%.pac", ReminderState::Spoiled, 46001, -1}};
    ASSERT_EQ(WriteReminderRecord(path, record), "");
    EXPECT_EQ(ReadReminderRecord(path), record);
    // Each added line breaks in its own way: an unknown state, a number that is none, a bad
    // escape, a missing field. The good lines before them must still be read.
    std::ofstream(path, std::ios::app) << "rotten\tx.pac\t1\t2\nsoon\ty.pac\tx\t2\nsoon\t%G1.pac\t1\t2\nsoon\tz.pac\t1\n";
    EXPECT_EQ(ReadReminderRecord(path), record);
    EXPECT_TRUE(ReadReminderRecord((temp / "missing").string()).empty());
}

class ReminderCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(shelf);
        // Snack a has 2 days left and is due; b has 29 and is not.
        Snack("a.pac", "A", 8, 10);
        Snack("b.pac", "B", 1, 30);
        std::ofstream(shelf / "note.txt") << "mine";
    }
    void Snack(const std::string& name, const std::string& title, int openedDaysAgo, std::int16_t limit) {
        // ASSERT_EQ returns from this helper only; the test that called it goes on, marked as
        // failed.
        ASSERT_EQ(WriteSnackFile((shelf / name).string(), title, HeaderOf(openedDaysAgo, limit), 0), "");
    }
    // Declared before shelf and record, whose initialisers use it: members are set up in the order
    // of declaration.
    TempDir temp{"reminder_check"};
    fs::path shelf = temp / "おやつ";
    std::string record = (temp / "settings" / "record").string();
};

// The check reads the shelf and writes only its own record; a notice not shown is told at the next check.
TEST_F(ReminderCheckTest, ChecksWithoutChangingTheShelf) {
    fs::create_directories(temp / "settings");
    const auto before = Contents(shelf);
    auto check = CheckShelfForReminders(shelf.string(), kToday, 3, record);
    ASSERT_TRUE(check && check->Notice);
    EXPECT_EQ(check->Notice->FileNames, std::vector<std::string>{"a.pac"});
    check = CheckShelfForReminders(shelf.string(), kToday, 3, record);  // not committed: told again
    ASSERT_TRUE(check && check->Notice);
    CommitReminderCheck(*check, record);
    check = CheckShelfForReminders(shelf.string(), kToday, 3, record);
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->Notice);
    // The second look finds the same state as the committed record, so there is nothing to write.
    EXPECT_FALSE(check->RecordChanged);
    EXPECT_EQ(Contents(shelf), before);
    EXPECT_EQ(Contents(temp / "settings").size(), 1u);  // the record, no work file left beside it
}

// A missing PostPet or an unreadable shelf is silent and keeps the record as it was.
TEST_F(ReminderCheckTest, SilentWithoutAReadableShelf) {
    fs::create_directories(temp / "settings");
    auto check = CheckShelfForReminders(shelf.string(), kToday, 3, record);
    // Puts a real record in place first; with an empty one the last comparison could not show a
    // loss.
    CommitReminderCheck(*check, record);
    const ReminderRecord kept = ReadReminderRecord(record);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(CheckShelfForReminders((temp / "no PostPet" / "おやつ").string(), kToday, 3, record));
    EXPECT_FALSE(CheckShelfForReminders("", kToday, 3, record));
    if (::geteuid() != 0) {  // root reads any folder
        fs::permissions(shelf, fs::perms::none);
        EXPECT_FALSE(CheckShelfForReminders(shelf.string(), kToday, 3, record));
        // Given back at once, since a folder without permissions cannot be listed, not even to
        // empty it.
        fs::permissions(shelf, fs::perms::owner_all);
    }
    EXPECT_EQ(ReadReminderRecord(record), kept);
}

TEST(ReminderChoicesTest, OffByDefaultAndKeptInTheirOwnSection) {
    TempDir temp("reminder_choices");
    platform::SetProgramInfoForTesting(temp.path().string(), "hiyabo");
    // Values other than the defaults go in first, so a load that did nothing would be noticed.
    Reminders = {true, 5};
    LoadReminderChoices();
    EXPECT_EQ(Reminders, ReminderChoices{});
    EXPECT_FALSE(Reminders.Enabled);
    std::ofstream(temp / "hiyabo.ini") << "[hiyabo]\nOyatuDir=/f\n";
    Reminders = {true, 5};
    SaveReminderChoices();
    // Cleared between saving and loading, so the values compared next must come from the file.
    Reminders = {};
    LoadReminderChoices();
    EXPECT_EQ(Reminders, (ReminderChoices{true, 5}));
    std::ifstream in(temp / "hiyabo.ini");
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // rfind from position 0 matches only at the start of the text: the older section must still
    // stand first and unchanged.
    EXPECT_EQ(text.rfind("[hiyabo]\nOyatuDir=/f\n", 0), 0u);
    EXPECT_NE(text.find("[Reminders]"), std::string::npos);
    EXPECT_EQ(ReminderRecordPath(), temp.path().string() + "/hiyabo-reminders.txt");  // ours, not PostPet's
    std::ofstream(temp / "hiyabo.ini") << "[Reminders]\nEnabled=perhaps\nWithinDays=0\n";
    LoadReminderChoices();
    EXPECT_EQ(Reminders, ReminderChoices{});
    // Program info and choices are process-wide, so both are put back for the tests that follow.
    platform::SetProgramInfoForTesting("", "");
    Reminders = {};
}

TEST(ReminderCommandLineTest, ParsesTheChecksAndActions) {
    using L = ReminderCommandLine;
    // A bare file name is no command. After --store, names with a folder part, other extensions
    // and .. are dropped while the good names stay; the extension may be in capitals.
    const std::vector<std::pair<std::vector<std::string>, L>> cases = {
        {{}, {}},
        {{"snack.pac"}, {}},
        {{"--check"}, {ReminderCommand::Check, {}}},
        {{"--open"}, {ReminderCommand::Open, {}}},
        {{"--store", "a.pac", "b.PAC"}, {ReminderCommand::Store, {"a.pac", "b.PAC"}}},
        {{"--store", "../x.pac", "/tmp/y.pac", "note.txt", "..", "ok.pac"}, {ReminderCommand::Store, {"ok.pac"}}},
    };
    for (const auto& [arguments, expected] : cases) EXPECT_EQ(ParseReminderCommandLine(arguments), expected);
    // What StoreCommandLine builds must parse back to the same names, a space in a name included.
    EXPECT_EQ(ParseReminderCommandLine(StoreCommandLine({"a.pac", "b c.pac"})),
              (L{ReminderCommand::Store, {"a.pac", "b c.pac"}}));
}
