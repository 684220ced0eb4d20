// The information window's texts and the way ShowOyatuInfo is called, with "today" pinned.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "common/DateSerial.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/StoredDate.h"
#include "tests/snacks/SnackTestFiles.h"

namespace {

// Opened() below spells out this same date in its fields. Change both together, or every day count
// in this file shifts.
const int kOpened = DateSerial(2000, 5, 3);

OyatuHeader Opened(std::int16_t limitDays, std::int16_t numbersLeft = 1) {
    OyatuHeader h;
    h.NumbersLeft = numbersLeft;
    h.LimitDays = limitDays;
    h.OpenYear = 2000;
    h.OpenMonth = 5;
    h.OpenDay = 3;
    return h;
}

// The date fields keep their defaults, and that is what makes the snack count as unopened.
OyatuHeader Unopened(std::int16_t limitDays) {
    OyatuHeader h;
    h.LimitDays = limitDays;
    return h;
}

// Every test gets its own dialogs object, so the list of recorded windows starts empty. TearDown
// also runs after a failed ASSERT, so neither the dialogs pointer nor the pinned day leaks into
// the next test.
class InfoTest : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentDialogs(&dialogs); }
    void TearDown() override {
        SetCurrentDialogs(nullptr);
        ClearTodayForTesting();
    }
    ScriptedDialogs dialogs;
    TempFolder dir{"oyatu_info"};
};

}  // namespace

TEST(OyatuStatus, DaysLeftAndStatusTexts) {
    // Each case also gives the lists' days-left text and whether the lists make it stand out.
    struct Case {
        const char* what;
        OyatuHeader header;
        bool inFridge;
        int stored;
        int today;
        const char* expected;
        const char* listText;
        bool standsOut;
    };
    // Days left are the period minus the days since opening: 30 - 10 = 20. In the fridge the count
    // stops at the stored day, so 30 - 3 = 27 holds on day 10 and on day 900. Zero or less is
    // expired, and a period of -1 never runs out. On the shelf 1 to 3 days stand out; in the
    // fridge only an expired snack does, so the frozen 2 days do not.
    const Case cases[] = {
        {"opened ten days ago, on the shelf", Opened(30), false, 0, kOpened + 10,
         "2000年5月3日開封\r\n賞味期間30日(あと20日)", "あと20日", false},
        {"stored three days after opening", Opened(30), true, kOpened + 3, kOpened + 10,
         "2000年5月3日開封\r\n賞味期間30日(冷蔵中・あと27日)", "冷蔵中・あと27日", false},
        {"the same, many days later", Opened(30), true, kOpened + 3, kOpened + 900,
         "2000年5月3日開封\r\n賞味期間30日(冷蔵中・あと27日)", "冷蔵中・あと27日", false},
        {"last day", Opened(30), false, 0, kOpened + 29, "2000年5月3日開封\r\n賞味期間30日(あと1日)", "あと1日", true},
        {"three days left", Opened(30), false, 0, kOpened + 27, "2000年5月3日開封\r\n賞味期間30日(あと3日)", "あと3日", true},
        {"four days left", Opened(30), false, 0, kOpened + 26, "2000年5月3日開封\r\n賞味期間30日(あと4日)", "あと4日", false},
        {"two days left, frozen", Opened(30), true, kOpened + 28, kOpened + 40,
         "2000年5月3日開封\r\n賞味期間30日(冷蔵中・あと2日)", "冷蔵中・あと2日", false},
        {"no days left", Opened(30), false, 0, kOpened + 30, "2000年5月3日開封\r\n賞味期限が切れています", "期限切れ", true},
        {"long expired", Opened(3), false, 0, kOpened + 400, "2000年5月3日開封\r\n賞味期限が切れています", "期限切れ", true},
        {"expired when stored", Opened(2), true, kOpened + 5, kOpened + 6, "2000年5月3日開封\r\n賞味期限が切れています",
         "期限切れ", true},
        {"no best-before period", Opened(-1), false, 0, kOpened + 5000, "2000年5月3日開封\r\n賞味期間はありません",
         "期限なし", false},
        {"no period, in the fridge", Opened(-1), true, kOpened + 1, kOpened + 2, "2000年5月3日開封\r\n賞味期間はありません",
         "期限なし", false},
        {"unopened", Unopened(14), false, 0, kOpened, "未開封\r\n賞味期間14日", "未開封", false},
        {"unopened in the fridge", Unopened(14), true, kOpened, kOpened + 50, "未開封\r\n賞味期間14日", "未開封", false},
        {"unopened without period", Unopened(-1), false, 0, kOpened, "未開封\r\n賞味期間はありません", "未開封", false},
        // Without a stored day the count runs as on the shelf instead of from 30 December 1899.
        {"fridge without stored day", Opened(30), true, 0, kOpened + 10, "2000年5月3日開封\r\n賞味期間30日(あと20日)",
         "あと20日", false},
    };
    for (const Case& c : cases) {
        // One reckoning feeds both the list text and the mark.
        const OyatuDaysLeft days = ReckonDaysLeft(c.header, c.inFridge, c.stored, c.today);
        EXPECT_EQ(DaysLeftText(days), c.listText) << c.what;
        EXPECT_EQ(DaysLeftStandsOut(days), c.standsOut) << c.what;
    }
    // The window's text is checked against the same table, so list and window cannot drift apart
    // in their counts.
    for (const Case& c : cases) {
        EXPECT_EQ(OyatuStatusText(c.header, c.inFridge, c.stored, c.today), c.expected) << c.what;
    }
    // Month and day stay 0 and roll backwards: month 0 of 2000 is December 1999, and day 0 of that
    // is 30 November 1999. With today on that very day nothing has been used up, so all 10 days
    // are left.
    OyatuHeader yearOnly;
    yearOnly.OpenYear = 2000;
    yearOnly.LimitDays = 10;
    EXPECT_EQ(OyatuStatusText(yearOnly, false, 0, DateSerial(1999, 11, 30)), "1999年11月30日開封\r\n賞味期間10日(あと10日)");
}

TEST(OyatuStatus, ServingsTexts) {
    EXPECT_EQ(NumbersLeftText(-1), "このおやつは無限にあります");
    // Every negative count tested means an endless supply, not just -1. Zero has its own text, and
    // 32767 is the largest count the 16-bit field can hold.
    EXPECT_EQ(NumbersLeftText(-5), "このおやつは無限にあります");
    EXPECT_EQ(NumbersLeftText(0), "このおやつはもうありません");
    EXPECT_EQ(NumbersLeftText(3), "3個");
    EXPECT_EQ(NumbersLeftText(32767), "32767個");
}

TEST_F(InfoTest, FridgeWindowShowsStoredDayAndFrozenCount) {
    // The stored day is expected in the Japanese short form, so the default locale is fixed here
    // and put back at the end.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const std::string path = dir.File("ringo.pac");
    ASSERT_EQ(WriteSnackFile(path, "りんご\r\n二行目", Opened(30, -1), 7), "");
    // WriteStoredDate records the pinned day, so the pin moves twice: to day 3 for storing, then
    // to day 40 for looking. On the shelf the snack would have expired by then, but the fridge
    // count stays at 30 - 3 = 27.
    SetTodayForTesting(kOpened + 3);
    ASSERT_EQ(WriteStoredDate(path), kOpened + 3);
    SetTodayForTesting(kOpened + 40);

    // The owner is only compared as an address in this test, so a plain int is enough.
    int owner = 0;
    ASSERT_TRUE(ShowOyatuInfo(path, "", true, &owner, true));
    ASSERT_EQ(dialogs.infoWindows.size(), 1u);
    // The reference points into the recorded list and stays valid because no further window is
    // opened in this test.
    const OyatuInfoRequest& r = dialogs.infoWindows[0];
    EXPECT_EQ(r.Caption, "おやつ情報 - ringo.pac");
    EXPECT_EQ(r.FileName, "ringo.pac");
    EXPECT_EQ(r.Title, "りんご\r\n二行目");
    EXPECT_EQ(r.StatusInfo, "2000年5月3日開封\r\n賞味期間30日(冷蔵中・あと27日)");
    EXPECT_TRUE(r.StoreDateVisible);
    EXPECT_EQ(r.StoreDate, "2000/05/06");
    EXPECT_EQ(r.NumbersLeft, "このおやつは無限にあります");
    EXPECT_EQ(r.InfoText, "");
    EXPECT_EQ(r.PicturePath, path);
    EXPECT_EQ(r.PictureOffset, 904);
    EXPECT_EQ(r.Magnification, 3);
    EXPECT_TRUE(r.CentreOnOwner);
    EXPECT_EQ(r.Owner, &owner);
    QLocale::setDefault(QLocale::system());
}

TEST_F(InfoTest, ShelfWindowAndMissingStoredDay) {
    const std::string path = dir.File("a.pac");
    ASSERT_EQ(WriteSnackFile(path, "a", Opened(30, 0), 0), "");
    SetTodayForTesting(kOpened + 10);

    ASSERT_TRUE(ShowOyatuInfo(path, "このおやつを冷蔵庫にしまいました", false, nullptr, false));
    // Without a stored day the date line is still shown, with a fixed text in place of a date. The
    // count falls back to the shelf rule, so both windows say 30 - 10 = 20 days.
    ASSERT_TRUE(ShowOyatuInfo(path, "", true, nullptr, true));  // in the fridge, no stored-date file
    ASSERT_EQ(dialogs.infoWindows.size(), 2u);
    const OyatuInfoRequest& shelf = dialogs.infoWindows[0];
    EXPECT_FALSE(shelf.StoreDateVisible);
    EXPECT_FALSE(shelf.CentreOnOwner);
    EXPECT_EQ(shelf.InfoText, "このおやつを冷蔵庫にしまいました");
    EXPECT_EQ(shelf.StatusInfo, "2000年5月3日開封\r\n賞味期間30日(あと20日)");
    EXPECT_EQ(shelf.NumbersLeft, "このおやつはもうありません");
    const OyatuInfoRequest& fridge = dialogs.infoWindows[1];
    EXPECT_TRUE(fridge.StoreDateVisible);
    EXPECT_EQ(fridge.StoreDate, kNoStoredDateText);
    EXPECT_EQ(fridge.StatusInfo, "2000年5月3日開封\r\n賞味期間30日(あと20日)");
}

TEST_F(InfoTest, SizeLimitAndMissingFile) {
    const std::string path = dir.File("big.pac");
    ASSERT_EQ(WriteSnackFile(path, "big", Unopened(14), 0), "");
    // The limit is inclusive: 4096 bytes still open a window and 4097 do not. A refused or missing
    // file returns false and records nothing, which leaves one window at the end.
    std::filesystem::resize_file(path, 4096);
    EXPECT_TRUE(ShowOyatuInfo(path, "", false, nullptr, false));
    std::filesystem::resize_file(path, 4097);
    EXPECT_FALSE(ShowOyatuInfo(path, "", false, nullptr, false));
    EXPECT_FALSE(ShowOyatuInfo(dir.File("gone.pac"), "", false, nullptr, false));
    EXPECT_EQ(dialogs.infoWindows.size(), 1u);
}

TEST_F(InfoTest, WalkStopsAfterTheWindowDuringWhichPostPetStarted) {
    std::vector<std::string> paths;
    for (const char* name : {"1.pac", "2.pac", "3.pac"}) {
        paths.push_back(dir.File(name));
        ASSERT_EQ(WriteSnackFile(paths.back(), name, Unopened(1), 0), "");
    }
    bool postPetRunning = false;
    // The lambda reads the flag by reference each time it is asked, so a change made while a
    // window is open is noticed. Here it stays false and all three windows appear.
    ShowOyatuInfoForEach(paths, nullptr, false, [&] { return postPetRunning; });
    EXPECT_EQ(dialogs.infoWindows.size(), 3u);

    // The first walk's windows are removed so that the count below covers only the second.
    dialogs.infoWindows.clear();
    // The flag is still false when the second walk begins, so its first window opens. The hook
    // sets it during that window, and the walk ends before 2.pac. The flag is not reset, so the
    // undisturbed walk has to come first.
    dialogs.whileInfoWindowOpen = [&](const OyatuInfoRequest&) { postPetRunning = true; };
    ShowOyatuInfoForEach(paths, nullptr, false, [&] { return postPetRunning; });
    ASSERT_EQ(dialogs.infoWindows.size(), 1u);
    EXPECT_EQ(dialogs.infoWindows[0].FileName, "1.pac");
}
