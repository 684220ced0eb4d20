// Making long-text snacks through the module with scripted dialogs: the refusals, the rounding, the
// title cut, the patched template copy, the save name, the move and the failures.
#include <gtest/gtest.h>

#include "common/OpfImageSet.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/maker/OyatuMakeModule.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/Cp932.h"
#include "tests/maker/MakerSupport.h"

namespace {

// The template with the title, the counts and (optionally) the icon pair patched as the maker must.
std::string Expected(std::string templ, const std::string& titleBytes, std::uint16_t limitDays,
                     std::uint16_t numbersLeft, const std::string& pair = "") {
    // The length is a single byte, so `titleBytes` may hold at most 255. The replacement is as
    // long as what it covers: the file size stays the same and the template's bytes behind a
    // shorter title remain.
    templ[32] = static_cast<char>(titleBytes.size());
    templ.replace(33, titleBytes.size(), titleBytes);
    // Both counts are stored low byte first, the servings ahead of the period, which is the
    // reverse of the parameter order. A period of 30 gives the bytes 1E 00.
    templ[881] = static_cast<char>(numbersLeft & 0xFF);
    templ[882] = static_cast<char>(numbersLeft >> 8);
    templ[883] = static_cast<char>(limitDays & 0xFF);
    templ[884] = static_cast<char>(limitDays >> 8);
    // An empty `pair` keeps the template's own picture and mask; otherwise the 1460 bytes from 904
    // on are exchanged.
    if (!pair.empty()) templ.replace(904, pair.size(), pair);
    return templ;
}

// The numbers are strings because they stand for what was typed into the boxes. The defaults equal
// the template's own 30 days and 10 servings.
OyatuMakeInput Input(const std::string& text, const std::string& period = "30", const std::string& servings = "10") {
    OyatuMakeInput in;
    in.Text = text;
    in.LimitDateText = period;
    in.LimitNumberText = servings;
    return in;
}

}  // namespace

using MakeLongTextOyatuTest = MakerFixture;

TEST_F(MakeLongTextOyatuTest, RefusalsComeBeforeAnythingIsWritten) {
    struct Case {
        OyatuMakeInput input;
        const char* message;
    };
    // The period is empty but ticked as unlimited, so only the empty servings box can cause the
    // refusal.
    OyatuMakeInput tickedButEmpty = Input("x", "", "");
    tickedButEmpty.UnlimitDate = true;
    // The accepted range after rounding is 1 to 65534; 65535 is 0xFFFF, the value stored for
    // unlimited. The order of checks shows as well: the row with "65534.5" and "0" gets past the
    // period and fails on the servings.
    const Case cases[] = {
        {Input(""), kOyatuTextMissingMessage},
        {Input("x", "0"), kLimitDateRangeMessage},
        {Input("x", "65535"), kLimitDateRangeMessage},
        {Input("x", "0.5"), kLimitDateRangeMessage},  // rounds to 0
        {Input("x", "65534.5", "0"), kLimitNumberRangeMessage},  // the period rounds to 65534 and passes
        {Input("x", "abc"), kLimitDateRangeMessage},
        {Input("x", ""), kLimitDateRangeMessage},
        {Input("x", "1e3"), kLimitDateRangeMessage},
        {Input("x", "7", "-3"), kLimitNumberRangeMessage},
        {Input("x", "7", "10個"), kLimitNumberRangeMessage},
        {tickedButEmpty, kLimitNumberRangeMessage},  // the ticked period box is not read
    };
    for (const Case& c : cases) {
        dialogs.messages.clear();
        // An empty result means the input was refused, unlike IDNO, which comes back once making
        // has begun.
        EXPECT_FALSE(MakeOyatuFromInput(c.input, nullptr).has_value()) << c.input.LimitDateText;
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, c.message);
        EXPECT_EQ(dialogs.messages[0].caption, "ヒヤボ");
        // Converting one side to std::string compares the texts and not the pointers.
        EXPECT_EQ(dialogs.messages[0].icon, c.message == std::string(kOyatuTextMissingMessage) ? MsgIcon::None
                                                                                                : MsgIcon::Exclamation);
    }
    // These lists are not cleared in the loop, so one check here covers all the cases: no refusal
    // may open the confirmation or the save dialog.
    EXPECT_TRUE(dialogs.confirmRequests.empty());
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

TEST_F(MakeLongTextOyatuTest, NumbersRoundHalfToEven) {
    // A tie goes to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and 65533.5 becomes 65534.
    // The -0.5 case may give negative zero, which compares equal to 0.
    const std::pair<const char*, double> cases[] = {
        {"2.5", 2}, {"3.5", 4}, {" 1.5 ", 2}, {"+7", 7}, {"65533.5", 65534}, {"0.49", 0}, {"-0.5", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseMakerNumber(text), value) << text;
    // Only plain decimals count as numbers; hexadecimal, exponents, grouping commas and the words
    // nan and inf are refused, although common library parsers take some of them.
    for (const char* text : {"", " ", "abc", "1,5", "0x10", "1e3", "nan", "inf", "1.2.3", "--1"})
        EXPECT_FALSE(ParseMakerNumber(text).has_value()) << text;
}

TEST_F(MakeLongTextOyatuTest, MadeSnackIsTheTemplateWithTitleAndCounts) {
    dialogs.fileAnswers = {Made("a.pac").string()};
    dialogs.answers = {IDNO};  // keep it where it was saved
    // IDNO is the answer to the question about moving the snack into the fridge, not a sign of
    // failure: the file has been saved by then.
    EXPECT_EQ(MakeOyatuFromInput(Input("a", "7", "3"), nullptr), IDNO);
    EXPECT_EQ(ReadAll(Made("a.pac")), Expected(Template(), "a", 7, 3));

    ASSERT_EQ(dialogs.confirmRequests.size(), 1u);
    const OyatuMakeConfirmRequest& confirm = dialogs.confirmRequests[0];
    EXPECT_EQ(confirm.Title, "a");
    EXPECT_EQ(confirm.LimitDate, "7日");
    EXPECT_EQ(confirm.LimitNumber, "3個");
    // Without a picture chosen from the image set, the confirmation shows the template's own pair,
    // so the path and offset point into the template.
    EXPECT_EQ(confirm.PicturePath, (programDir / kTemplateSnackFile).string());
    EXPECT_EQ(confirm.PictureOffset, 904);

    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const FileDialogRequest& save = dialogs.fileRequests[0];
    EXPECT_EQ(save.Kind, FileDialogKind::Save);
    EXPECT_EQ(save.FilterDescription, "おやつファイル");
    EXPECT_EQ(save.FilterPattern, "*.pac");
    EXPECT_EQ(save.InitialDirectory, ".");
    EXPECT_EQ(save.Title, "保存するおやつファイル名の選択");

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "作製したおやつを冷蔵庫に移しますか");
    EXPECT_EQ(dialogs.messages[0].caption, "長文おやつつく～る");
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::None);
    EXPECT_TRUE(std::filesystem::exists(Made("a.pac")));
}

TEST_F(MakeLongTextOyatuTest, BothBoxesTickedGiveFFFF) {
    // Both texts would be refused if they were read, so success proves that the ticks are looked
    // at first.
    OyatuMakeInput in = Input("x", "0", "abc");  // disabled boxes are not read
    in.UnlimitDate = in.UnlimitNumber = true;
    dialogs.fileAnswers = {Made("u.pac").string()};
    dialogs.answers = {IDNO};
    EXPECT_EQ(MakeOyatuFromInput(in, nullptr), IDNO);
    EXPECT_EQ(ReadAll(Made("u.pac")), Expected(Template(), "x", 0xFFFF, 0xFFFF));
    const OyatuHeader h = ReadOyatuHeader(Made("u.pac").string());
    // The stored 0xFFFF is read back as a signed 16-bit number, so unlimited appears as -1.
    EXPECT_EQ(h.NumbersLeft, -1);
    EXPECT_EQ(h.LimitDays, -1);
    EXPECT_EQ(dialogs.confirmRequests.at(0).LimitDate, "無期限");
    EXPECT_EQ(dialogs.confirmRequests.at(0).LimitNumber, "無制限");
}

TEST_F(MakeLongTextOyatuTest, TitlesAreCutAt255BytesOnACharacterBoundary) {
    // Each of the 200 characters takes two bytes in CP932, 400 in all, which is well past the
    // limit of 255.
    std::string kumas;
    for (int i = 0; i < 200; ++i) kumas += "く";
    const std::string kumaBytes = platform::ToCp932(kumas);
    struct Case {
        std::string text;
        std::string storedBytes;
    };
    const Case cases[] = {
        {std::string(256, 'A'), std::string(255, 'A')},
        {"a" + kumas, "a" + kumaBytes.substr(0, 254)},  // 1 + 127 characters = 255 bytes
        {kumas, kumaBytes.substr(0, 254)},             // the 128th character would be split: left out
        {"一行目\r\n二行目", platform::ToCp932("一行目\r\n二行目")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case saves under a new name, so a file left by an earlier case can't satisfy the
        // comparison.
        const auto path = Made("t" + std::to_string(++n) + ".pac");
        dialogs.confirmRequests.clear();
        dialogs.fileAnswers = {path.string()};
        dialogs.answers = {IDNO};
        EXPECT_EQ(MakeLongTextOyatu(c.text, 30, 10, 0, nullptr), IDNO);
        EXPECT_EQ(ReadAll(path), Expected(Template(), c.storedBytes, 30, 10)) << n;
        // The confirmation has to show the title as cut, not the full text, so that the user sees
        // what will be stored.
        EXPECT_EQ(dialogs.confirmRequests.at(0).Title, platform::FromCp932(c.storedBytes)) << n;
        EXPECT_EQ(ReadOyatuTitle(path.string()), platform::FromCp932(c.storedBytes)) << n;
    }
}

TEST_F(MakeLongTextOyatuTest, SaveNamesGetPacOnlyWithoutExtension) {
    // An extension already typed is kept whatever it is, including its upper case; only a bare
    // name gets ".pac" added.
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc.pac"}, {"abc.dat", "abc.dat"}, {"abc.PAC", "abc.PAC"}};
    for (const auto& [typed, saved] : cases) {
        dialogs.fileAnswers = {Made(typed).string()};
        dialogs.answers = {IDNO};
        EXPECT_EQ(MakeLongTextOyatu("x", 30, 10, 0, nullptr), IDNO);
        EXPECT_TRUE(std::filesystem::exists(Made(saved))) << typed;
        // Checked only where the name was changed; for the others the typed path is the saved file
        // itself.
        if (typed != saved) {
            EXPECT_FALSE(std::filesystem::exists(Made(typed))) << typed;
        }
    }
}

TEST_F(MakeLongTextOyatuTest, PictureFiveCopiesItsPairFromTheImageSet) {
    const std::string set = AppSettings.OyatuPictureFile;
    const std::int32_t o = GetOpfImageOffset(set, 5);
    // Has to stop the test here: a missing image gives -1, which as an unsigned position would
    // make `substr` throw.
    ASSERT_GT(o, 0);
    // A pair is a 1334-byte picture followed directly by its 126-byte mask, 1460 bytes together.
    const std::string pair = ReadAll(set).substr(static_cast<std::size_t>(o), 1460);
    dialogs.fileAnswers = {Made("five.pac").string()};
    dialogs.answers = {IDNO};
    EXPECT_EQ(MakeLongTextOyatu("くま", 30, 10, 5, nullptr), IDNO);
    EXPECT_EQ(ReadAll(Made("five.pac")), Expected(Template(), platform::ToCp932("くま"), 30, 10, pair));
    // For a picture taken from the set, the confirmation reads it from the set and not from the
    // template.
    EXPECT_EQ(dialogs.confirmRequests.at(0).PicturePath, set);
    EXPECT_EQ(dialogs.confirmRequests.at(0).PictureOffset, o);
}

TEST_F(MakeLongTextOyatuTest, NoAndCancelEndWithoutAFile) {
    // Only the first call is answered with No. The second has no scripted answer left, passes the
    // confirmation and then meets a save dialog without an answer, which counts as cancelled.
    dialogs.confirmAnswers = {IDNO};
    EXPECT_EQ(MakeLongTextOyatu("x", 30, 10, 0, nullptr), IDNO);
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_EQ(MakeLongTextOyatu("x", 30, 10, 0, nullptr), IDNO);  // the save dialog cancelled
    // Counted over both calls: the refused confirmation never reached the save dialog, the second
    // call opened it once.
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(root / "made"));
}

TEST_F(MakeLongTextOyatuTest, YesMovesTheSnackIntoTheCurrentRoom) {
    dialogs.fileAnswers = {Made("new.pac").string()};
    dialogs.answers = {IDYES};
    EXPECT_EQ(MakeLongTextOyatu("moved", 30, 10, 2, nullptr), IDYES);
    // The snack is moved and not copied, so it must be gone from the place where it was saved.
    EXPECT_FALSE(std::filesystem::exists(Made("new.pac")));
    ASSERT_TRUE(std::filesystem::exists(Room0("new.pac")));
    EXPECT_EQ(ReadStoredDate(Room0("new.pac").string()), DateSerial(2001, 2, 1));
    EXPECT_EQ(ReadOyatuTitle(Room0("new.pac").string()), "moved");
    ASSERT_EQ(dialogs.infoWindows.size(), 1u);
    EXPECT_EQ(dialogs.infoWindows[0].InfoText, "");
}

TEST_F(MakeLongTextOyatuTest, MissingTemplateOrImageSetIsNamedAndNothingIsAsked) {
    std::filesystem::remove(programDir / kTemplateSnackFile);
    // A failure also returns IDNO; what sets it apart from an answer of No is the message shown.
    EXPECT_EQ(MakeLongTextOyatu("x", 30, 10, 0, nullptr), IDNO);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find((programDir / kTemplateSnackFile).string()), std::string::npos);

    // Puts the template back, so that in the second half only the image set can be at fault.
    ASSERT_EQ(WriteDataFiles(programDir.string()), "");
    for (const std::string& set : {(root / "none.opf").string(), std::string()}) {
        dialogs.messages.clear();
        AppSettings.OyatuPictureFile = set;
        // The picture number must not be 0 here, since 0 uses the template's pair and needs no
        // image set.
        EXPECT_EQ(MakeLongTextOyatu("x", 30, 10, 3, nullptr), IDNO);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].text.find(kPictureMissingMessage), std::string::npos);
        EXPECT_NE(dialogs.messages[0].text.find(set), std::string::npos);
    }
    EXPECT_TRUE(dialogs.confirmRequests.empty());
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

TEST_F(MakeLongTextOyatuTest, AnExistingFileIsReplacedWholeOrLeftAlone) {
    const auto path = Made("old.pac");
    { std::ofstream(path, std::ios::binary) << std::string(5000, 'z'); }
    // Makes the renaming step fail. The old bytes can survive that only if the new snack is
    // written to another file first and then renamed over the old one.
    platform::SetFileFaultForTesting([](const std::string& op, const std::string&) { return op == "rename"; });
    dialogs.fileAnswers = {path.string()};
    EXPECT_EQ(MakeLongTextOyatu("x", 30, 10, 0, nullptr), IDNO);
    EXPECT_EQ(ReadAll(path), std::string(5000, 'z'));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find(path.string()), std::string::npos);
    // Only old.pac itself may be in the folder; a second entry would be the unfinished file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "made"), {}), 1);  // no temporary left

    // The hook outlives a single call, so it is cleared before the second attempt, which has to
    // succeed.
    platform::SetFileFaultForTesting({});
    dialogs.messages.clear();
    dialogs.fileAnswers = {path.string()};
    dialogs.answers = {IDNO};
    EXPECT_EQ(MakeLongTextOyatu("x", 30, 10, 0, nullptr), IDNO);
    // The old file is longer than the template's 2364 bytes, so writing over it without replacing
    // it would leave a tail of z's.
    EXPECT_EQ(ReadAll(path), Expected(Template(), "x", 30, 10));  // replaced whole, not patched over
}
