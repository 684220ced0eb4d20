// Making a set from the slots, its failures, and saving the slots' pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include "TavoTestFiles.h"
#include "platform/SafeFile.h"
#include "tavo/TavoCommands.h"

namespace {

// The distance from one pair to the next in a set: a 1334-byte picture followed directly by its
// 126-byte mask.
constexpr std::size_t kPairLength = 1334 + 126;

class TavoCommandsTest : public TavoFixture {
protected:
    // The fault hook is set through a free function and outlives the fixture object. Clearing it
    // here keeps a test that ends early from passing its fault on to the next one.
    ~TavoCommandsTest() override { platform::SetFileFaultForTesting({}); }

    // Runs the make command with the save dialog answering `chosen` and the questions `answers`.
    MakeOutcome Make(ImageSlotTable slots, const std::string& chosen, std::deque<int> answers = {},
                     const std::string& name = "名称未設定") {
        dialogs.fileAnswers = {chosen};
        dialogs.answers = std::move(answers);
        // The table was taken by value, so changes the command makes to its slots do not reach the
        // caller. Tests that look at the slots afterwards call MakeImageSet themselves.
        return MakeImageSet(slots, name, nullptr);
    }

    // The pair expected for an empty slot, joined from the fixture's blank picture and blank mask.
    Bytes NullPair() const {
        Bytes pair = nullPicture;
        pair.insert(pair.end(), nullMask.begin(), nullMask.end());
        return pair;
    }

    // Follows the set's own offset table instead of computing the position, so a wrong offset
    // fails the comparison as well as wrong data. For pair 3 the offset is read from byte 272.
    static Bytes PairOf(const Bytes& set, int i) {
        return Slice(set, static_cast<std::size_t>(Int32At(set, 260 + 4 * static_cast<std::size_t>(i))), kPairLength);
    }

    // Gives the texts of all messages recorded since the list was last cleared, oldest first.
    std::vector<std::string> LastTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : dialogs.messages) texts.push_back(m.text);
        return texts;
    }
};

TEST_F(TavoCommandsTest, TwelveEmptySlotsMakeTwelveBlankPairsUnderTheDataName) {
    const ImageSlotTable slots{};
    EXPECT_EQ(Make(slots, File("abc")), MakeOutcome::Made);

    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const FileDialogRequest& request = dialogs.fileRequests[0];
    EXPECT_EQ(request.Kind, FileDialogKind::Save);
    EXPECT_EQ(request.FilterDescription, "OPFファイル");
    EXPECT_EQ(request.FilterPattern, "*.opf");
    EXPECT_EQ(request.InitialDirectory, (dir / "bin").string());
    EXPECT_EQ(request.Title, "作製するOPFファイルの選択");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "OPFファイルの作製が完了しました。");
    EXPECT_EQ(dialogs.messages[0].caption, "Tavo");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Exclamation);

    const Bytes set = ReadFileBytes(File("abc.opf"));
    ASSERT_EQ(set.size(), 516 + 12 * kPairLength);
    // The name is compared up to its first zero byte. Its five characters take ten bytes, two
    // each, so the set does not store the UTF-8 text that was passed in, which would take fifteen.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.data())), "\x96\xbc\x8f\xcc\x96\xa2\x90\xdd\x92\xe8");
    EXPECT_EQ(Int32At(set, 256), 12);
    // The loop includes k = 12, one more than there are pairs. That last offset, 516 + 12 * 1460 =
    // 18036, is the end of the file, so each pair ends where the next offset points.
    for (int k = 0; k <= 12; ++k) EXPECT_EQ(Int32At(set, 260 + 4 * static_cast<std::size_t>(k)), 516 + k * 1460);
    // The table has room for 64 offsets, which fill bytes 260 to 515; the unused ones must be
    // zero.
    for (int k = 13; k < 64; ++k) EXPECT_EQ(Int32At(set, 260 + 4 * static_cast<std::size_t>(k)), 0);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(PairOf(set, k), NullPair()) << k;
    // The name without its extension must not be left behind as a second file.
    EXPECT_FALSE(std::filesystem::exists(File("abc")));
}

TEST_F(TavoCommandsTest, TheExtensionIsAddedOnlyWhenThereIsNone) {
    EXPECT_EQ(OpfTargetName("/x/abc"), "/x/abc.opf");
    EXPECT_EQ(OpfTargetName("/x/abc.dat"), "/x/abc.dat");
    // Repeats the check through the whole command, so that the file written is the one
    // OpfTargetName gives.
    EXPECT_EQ(Make(ImageSlotTable{}, File("abc.dat")), MakeOutcome::Made);
    EXPECT_TRUE(std::filesystem::exists(File("abc.dat")));
    EXPECT_FALSE(std::filesystem::exists(File("abc.dat.opf")));
}

TEST_F(TavoCommandsTest, AnExistingTargetIsReplacedOnlyAfterYes) {
    // Forty equal bytes are no set, so both an untouched and a replaced target are easy to
    // recognise.
    const std::string target = Write("old.opf", Bytes(40, 0x55));
    EXPECT_EQ(Make(ImageSlotTable{}, target, {IDNO}), MakeOutcome::Declined);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, target + "\r\n上書きしてもよいですか");
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(dialogs.messages[1].text, "中止しました");
    EXPECT_EQ(dialogs.messages[1].caption, "Tavo");
    EXPECT_EQ(ReadFileBytes(target), Bytes(40, 0x55));

    // The refused attempt left two messages, and the comparison below expects only those of the
    // second attempt.
    dialogs.messages.clear();
    EXPECT_EQ(Make(ImageSlotTable{}, target, {IDYES}), MakeOutcome::Made);
    EXPECT_EQ(LastTexts(), (std::vector<std::string>{target + "\r\n上書きしてもよいですか",
                                                    "OPFファイルの作製が完了しました。"}));
    EXPECT_EQ(ReadFileBytes(target).size(), 516 + 12 * kPairLength);
}

TEST_F(TavoCommandsTest, ACancelledSaveDialogChangesNothing) {
    // With no answer queued the save dialog counts as cancelled. Make would queue one, so the
    // command is called directly.
    dialogs.fileAnswers.clear();
    ImageSlotTable slots{};
    EXPECT_EQ(MakeImageSet(slots, "x", nullptr), MakeOutcome::Cancelled);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(TavoCommandsTest, EverySourceKindLandsInItsSlotAndSwappedSlotsSwapTheirPairs) {
    const std::string set = Write("src.opf", OpfSet("src", Pairs(20, 12)));
    const std::string snack = Write("s.pac", Snack(40));
    // The picture has index 255 at its top left pixel, which must come out transparent in the
    // mask.
    const Bytes bitmap = Picture(2, {{0, 255}});
    const std::string bmp = Write("p.bmp", bitmap);
    ImageSlotTable slots{};
    slots[3] = ImageSlot{kSlotFromOpf, set, 5};
    slots[7] = ImageSlot{kSlotFromSnack, snack, 0};
    slots[9] = ImageSlot{kSlotFromBitmap, bmp, 0};
    // Swapping moves the whole source, path and entry index included: slot 3 now names the snack
    // and slot 7 names entry 5 of the set.
    SwapSlots(slots, 3, 7);
    ASSERT_EQ(Make(slots, File("made.opf"), {}, "mix"), MakeOutcome::Made);

    const Bytes made = ReadFileBytes(File("made.opf"));
    EXPECT_EQ(PairOf(made, 3), Pair(40));                              // slot 7's former snack
    EXPECT_EQ(PairOf(made, 7), PairOf(ReadFileBytes(set), 5));        // slot 3's former set entry
    Bytes mask = nullMask;
    // A bitmap brings no mask, so the build has to derive one. Byte 62 + 15 * 4 = 122 starts the
    // top row, stored last, and its high bit is the leftmost pixel.
    mask[122] = 0x80;
    Bytes bitmapPair = bitmap;
    bitmapPair.insert(bitmapPair.end(), mask.begin(), mask.end());
    EXPECT_EQ(PairOf(made, 9), bitmapPair);
    EXPECT_EQ(PairOf(made, 0), NullPair());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(made.data())), "mix");
}

TEST_F(TavoCommandsTest, ASetRebuiltOntoItsOwnSourceIsCorrect) {
    const std::string set = Write("self.opf", OpfSet("self", Pairs(60, 12)));
    const Bytes before = ReadFileBytes(set);
    ImageSlotTable slots{};
    // The order is reversed, so slot 0 wants pair 11 and slot 11 wants pair 0. A build that wrote
    // straight into its source would overwrite pair 0 before slot 11 could read it.
    for (int i = 0; i < kSlotCount; ++i)
        slots[static_cast<std::size_t>(i)] = ImageSlot{kSlotFromOpf, set, static_cast<std::int16_t>(11 - i)};
    // The target exists because it is also the source, hence the yes to overwriting.
    ASSERT_EQ(Make(slots, set, {IDYES}, "self"), MakeOutcome::Made);
    const Bytes after = ReadFileBytes(set);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(PairOf(after, i), PairOf(before, 11 - i)) << i;
}

// After a rebuild onto the set its slots came from, slot i names pair i of the new set: a second build
// of the unchanged window writes the same set again instead of undoing the user's swaps.
TEST_F(TavoCommandsTest, ASecondRebuildOfAnUnchangedWindowKeepsTheSwaps) {
    const std::string set = Write("self.opf", OpfSet("self", Pairs(60, 12)));
    const Bytes before = ReadFileBytes(set);
    const std::string snack = Write("s.pac", Snack(5));
    ImageSlotTable slots{};
    for (int i = 0; i < kSlotCount; ++i) AssignSlotFromOpf(slots[static_cast<std::size_t>(i)], set, i, kSlotCount);
    slots[10] = ImageSlot{kSlotFromSnack, snack, 0};
    SwapSlots(slots, 3, 7);
    const std::string otherName = File("./self.opf");  // the same file reached by another spelling
    // The path differs as text from the target but leads to the same file, so this slot must be
    // updated like the others. Comparing the strings alone would miss it.
    slots[5] = ImageSlot{kSlotFromOpf, otherName, 5};

    dialogs.fileAnswers = {set};
    dialogs.answers = {IDYES};
    // Called directly and not through Make, because the checks below need the changes made to this
    // table.
    ASSERT_EQ(MakeImageSet(slots, "self", nullptr), MakeOutcome::Made);
    const Bytes first = ReadFileBytes(set);
    EXPECT_EQ(PairOf(first, 3), PairOf(before, 7));
    EXPECT_EQ(PairOf(first, 7), PairOf(before, 3));
    for (int i = 0; i < kSlotCount; ++i) {
        const ImageSlot& slot = slots[static_cast<std::size_t>(i)];
        if (i == 10) {
            EXPECT_EQ(slot.SourcePath, snack);  // a slot from another file keeps its source
            EXPECT_EQ(slot.SlotSource, kSlotFromSnack);
            continue;
        }
        EXPECT_EQ(slot.SlotSource, kSlotFromOpf) << i;
        EXPECT_EQ(slot.SourcePath, set) << i;
        // Slot 3 named entry 7 before the build and must name entry 3 after it, since that is
        // where its picture now lies.
        EXPECT_EQ(slot.SourceIndex, i) << i;
    }

    dialogs.fileAnswers = {set};
    dialogs.answers = {IDYES};
    ASSERT_EQ(MakeImageSet(slots, "self", nullptr), MakeOutcome::Made);
    // If slot 3 still named entry 7, this build would fetch what the first one put there, the
    // former pair 3, and so swap the two back.
    EXPECT_EQ(ReadFileBytes(set), first);
}

// A failed build leaves the slots as they were, the target included.
TEST_F(TavoCommandsTest, AFailedRebuildLeavesTheSlotsAsTheyWere) {
    const std::string set = Write("self.opf", OpfSet("self", Pairs(60, 12)));
    ImageSlotTable slots{};
    for (int i = 0; i < kSlotCount; ++i) AssignSlotFromOpf(slots[static_cast<std::size_t>(i)], set, i, kSlotCount);
    SwapSlots(slots, 0, 1);
    // One missing source makes the whole build fail. Slots 0 and 1 hold entries 1 and 0 after the
    // swap, so renumbering them in spite of the failure would show below.
    slots[11] = ImageSlot{kSlotFromSnack, File("gone.pac"), 0};
    const ImageSlotTable before = slots;
    EXPECT_NE(BuildImageSet(slots, "self", set), "");
    for (int i = 0; i < kSlotCount; ++i) {
        EXPECT_EQ(slots[static_cast<std::size_t>(i)].SourcePath, before[static_cast<std::size_t>(i)].SourcePath);
        EXPECT_EQ(slots[static_cast<std::size_t>(i)].SourceIndex, before[static_cast<std::size_t>(i)].SourceIndex);
    }
}

TEST_F(TavoCommandsTest, NoWorkFileIsLeftInTheCurrentFolderOrTheProgramFolder) {
    const auto cwd = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the checks and not
    // left changed for later tests.
    std::filesystem::current_path(dir.path());
    ImageSlotTable slots{};
    // A bitmap is the source here because its mask has to be made during the build, the step where
    // a work file could appear.
    slots[0] = ImageSlot{kSlotFromBitmap, Write("p.bmp", Picture(1)), 0};
    EXPECT_EQ(Make(slots, File("w.opf")), MakeOutcome::Made);
    std::filesystem::current_path(cwd);
    for (const auto& folder : {dir.path(), dir.path() / "bin"}) {
        EXPECT_FALSE(std::filesystem::exists(folder / "NewOpfTp.opf"));
        EXPECT_FALSE(std::filesystem::exists(folder / "masktmp.dat"));
    }
}

// Each failure stops the build with a message naming the slot and its file; the target stays as it was.
TEST_F(TavoCommandsTest, FailuresLeaveTheTargetByteIdentical) {
    // A valid set stands at the target before each case, so any partial write shows as a
    // difference.
    const Bytes oldSet = OpfSet("old", Pairs(90, 12));
    struct Case {
        const char* name;
        int slot;
        std::function<ImageSlot()> prepare;  // the slot's source, then what goes wrong with it
        std::string named;                   // the file the message must name
        bool fullDisk = false;
    };
    // The paths are fixed before the table because the lambdas and the expected names both use
    // them. The lambdas capture by reference, so these strings must outlive the cases.
    const std::string goneSnack = File("gone.pac");
    const std::string damagedSet = File("damaged.opf");
    const std::string damagedBmp = File("damaged.bmp");
    const std::string snack = File("fine.pac");
    std::vector<Case> cases = {
        {"source gone", 4, [&] { return ImageSlot{kSlotFromSnack, goneSnack, 0}; }, goneSnack},
        {"damaged set", 6,
         [&] {
             // The header still lists twelve pairs, but the file ends after five, at byte 7816.
             // The slot asks for pair 8, which would start at 12196.
             WriteFileBytes(damagedSet, Slice(OpfSet("d", Pairs(1, 12)), 0, 516 + 5 * kPairLength));
             return ImageSlot{kSlotFromOpf, damagedSet, 8};
         },
         damagedSet},
        {"damaged bitmap", 2,
         [&] {
             // The cut at byte 900 falls inside the palette, which runs up to 1078.
             WriteFileBytes(damagedBmp, Slice(Picture(1), 0, 900));
             return ImageSlot{kSlotFromBitmap, damagedBmp, 0};
         },
         damagedBmp},
        {"snack cut inside its mask", 11,
         [&] {
             // The picture starts at byte 904 of a snack and is complete here, but only 60 of the
             // mask's 126 bytes remain.
             WriteFileBytes(snack, Slice(Snack(3), 0, 904 + 1334 + 60));
             return ImageSlot{kSlotFromSnack, snack, 0};
         },
         snack},
        {"full disk", 0, [&] { return ImageSlot{}; }, "", true},
    };
    for (const Case& c : cases) {
        const std::string target = Write("target.opf", oldSet);
        ImageSlotTable slots{};
        slots[static_cast<std::size_t>(c.slot)] = c.prepare();
        if (c.fullDisk)
            platform::SetFileFaultForTesting([&](const std::string& op, const std::string& path) {
                // Only writing under the target's name fails, so everything before that step runs
                // as usual.
                return op == "write" && path == target;
            });
        dialogs.messages.clear();
        EXPECT_EQ(Make(slots, target, {IDYES}), MakeOutcome::Failed) << c.name;
        // The hook refers to this round's target, so it has to be cleared before that string goes
        // out of scope.
        platform::SetFileFaultForTesting({});
        EXPECT_EQ(ReadFileBytes(target), oldSet) << c.name;
        ASSERT_EQ(dialogs.messages.size(), 2u) << c.name;
        // Message 0 is the question about overwriting, which comes up because the target exists;
        // the failure follows it.
        const MessageRequest& failure = dialogs.messages[1];
        EXPECT_EQ(failure.caption, "Tavo");
        EXPECT_NE(failure.text.find("OPFファイルは作製されませんでした。"), std::string::npos) << c.name;
        if (!c.fullDisk) {
            // Slots are numbered from 0 in this text. A full disk belongs to no single slot, so
            // that case skips both checks.
            EXPECT_EQ(failure.text.rfind("画像" + std::to_string(c.slot) + "を", 0), 0u) << failure.text;
            EXPECT_NE(failure.text.find(c.named), std::string::npos) << failure.text;
        }
        std::error_code ec;
        // No work file may be left beside the target, whichever step failed.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ec))
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }
}

TEST_F(TavoCommandsTest, MissingBlankFilesStopTheBuild) {
    std::filesystem::remove(Bin("null.bin"));
    EXPECT_EQ(Make(ImageSlotTable{}, File("n.opf")), MakeOutcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(File("n.opf")));
    // The target does not exist, so no question comes first and the failure is the only message.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find(Bin("null.bin")), std::string::npos);
}

TEST_F(TavoCommandsTest, SavedPicturesAreTheSlotsPicturesByteForByte) {
    const std::string set = Write("src.opf", OpfSet("src", Pairs(20, 12)));
    const Bytes snack = Snack(44);
    ImageSlotTable slots{};
    slots[0] = ImageSlot{kSlotFromOpf, set, 4};
    slots[1] = ImageSlot{kSlotFromSnack, Write("s.pac", snack), 0};
    slots[11] = ImageSlot{kSlotFromBitmap, Write("p.bmp", Picture(9)), 0};
    std::filesystem::create_directories(File("out"));
    WriteFileBytes(File("out/opfbmp02.bmp"), Bytes(3000, 0xAA));  // a longer old file leaves no tail

    dialogs.folderAnswers = {File("out")};
    EXPECT_TRUE(SaveSlotPicturesCommand(slots));
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].Title, "ビットマップ保存先を指定してください");
    EXPECT_EQ(dialogs.folderRequests[0].Owner, nullptr);
    EXPECT_EQ(dialogs.folderRequests[0].Flags, 1);
    EXPECT_EQ(dialogs.folderRequests[0].InitialFolder, "");
    // Saving reports nothing when it succeeds, and it replaced the existing opfbmp02.bmp without
    // asking.
    EXPECT_TRUE(dialogs.messages.empty());

    // File names count from 1, so slot 0 becomes opfbmp01.bmp. The set's pairs start at seed 20,
    // which makes its entry 4 Picture(24).
    EXPECT_EQ(ReadFileBytes(File("out/opfbmp01.bmp")), Picture(24));
    EXPECT_EQ(ReadFileBytes(File("out/opfbmp02.bmp")), Slice(snack, 904, 1334));
    EXPECT_EQ(ReadFileBytes(File("out/opfbmp12.bmp")), Picture(9));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(File("out"))) files += entry.is_regular_file();
    // Only the three filled slots give a file; an empty slot writes none, not even a blank
    // picture.
    EXPECT_EQ(files, 3);

    dialogs.folderAnswers.clear();
    // With no folder chosen the command returns false.
    EXPECT_FALSE(SaveSlotPicturesCommand(slots));
}

// The editor's own failure texts are Japanese and name the user's files, never a work file.
TEST_F(TavoCommandsTest, SaveFailuresNameTheUsersFilesInJapanese) {
    ImageSlotTable slots{};
    slots[0] = ImageSlot{kSlotFromSnack, Write("s.pac", Snack(3)), 0};
    slots[1] = ImageSlot{kSlotFromBitmap, Write("p.bmp", Picture(9)), 0};
    const std::string missingFolder = File("no such folder");
    std::filesystem::create_directories(File("out"));
    const std::string target = File("out/opfbmp02.bmp");
    struct Case {
        const char* name;
        std::string folder;
        std::string named;  // the file the message must name
    };
    const Case cases[] = {{"missing folder", missingFolder, missingFolder}, {"full disk", File("out"), target}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook is set for both cases but matches only the file in the existing folder, so the
        // missing folder fails for its own reason.
        platform::SetFileFaultForTesting(
            [&](const std::string& op, const std::string& path) { return op == "write" && path == target; });
        dialogs.messages.clear();
        dialogs.folderAnswers = {c.folder};
        // The result is true although saving fails: it tells that a folder was chosen, and errors
        // are reported by message.
        EXPECT_TRUE(SaveSlotPicturesCommand(slots));
        platform::SetFileFaultForTesting({});
        // With the folder missing neither slot can be saved, yet just one message may appear.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // A copy, because the paths are cut out of it below before the remaining letters are
        // counted.
        std::string text = dialogs.messages[0].text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_EQ(text.find(".part"), std::string::npos) << text;
        // Besides the paths and the caption words of the editor, no Latin letters: no English reason.
        for (const std::string& path : {c.named, slots[1].SourcePath, File("out/opfbmp02.bmp")})
            for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.erase(at, path.size());
        // The cast matters: the bytes of Japanese text can be negative as char, and isalpha is
        // undefined for such values.
        EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }), 0)
            << text;
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(TavoCommandsTest, ASavedPictureThatCannotBeReadIsReported) {
    ImageSlotTable slots{};
    slots[2] = ImageSlot{kSlotFromSnack, File("gone.pac"), 0};
    std::filesystem::create_directories(File("out"));
    dialogs.folderAnswers = {File("out")};
    EXPECT_TRUE(SaveSlotPicturesCommand(slots));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The message names both ends of the failed copy: the file for slot 2, numbered 03, and the
    // source that could not be read.
    EXPECT_NE(dialogs.messages[0].text.find("opfbmp03.bmp"), std::string::npos);
    EXPECT_NE(dialogs.messages[0].text.find(File("gone.pac")), std::string::npos);
    // A source that cannot be read must not leave an empty or partial picture behind.
    EXPECT_FALSE(std::filesystem::exists(File("out/opfbmp03.bmp")));
}

}  // namespace
