// Slot records: drops from the desktop, swaps, the information texts, slots of an opened set.
#include <gtest/gtest.h>

#include "TavoTestFiles.h"
#include "tavo/ImageSlot.h"

namespace {

// Checks the table of picture slots, whose records hold a source kind, a path and an index. The
// tests write small files through the fixture, drop, swap or assign them, and read the records
// back. Slots are often filled with old values first, so that both a change and an untouched
// record can be told. A refused drop also leaves a message in the fixture's dialogs, which has to
// be cleared between cases.
class ImageSlotTest : public TavoFixture {};

TEST_F(ImageSlotTest, DropsTakeSmallSnacksAndIconBitmapsAndIgnoreTheRest) {
    std::filesystem::create_directories(File("folder.pac"));
    struct Case {
        const char* name;
        std::string path;
        DropOutcome outcome;
        // Compared for accepted drops only; the 0 in the ignored rows is a filler.
        std::int16_t kind;
    } cases[] = {
        {"snack of 4096 bytes", Write("a.pac", Snack(1, 4096)), DropOutcome::Accepted, kSlotFromSnack},
        {"snack of 4097 bytes", Write("b.pac", Snack(1, 4097)), DropOutcome::Ignored, 0},
        {"upper-case extension", Write("C.PAC", Snack(1)), DropOutcome::Accepted, kSlotFromSnack},
        {"icon bitmap", Write("d.Bmp", Picture(5)), DropOutcome::Accepted, kSlotFromBitmap},
        {"other file", Write("e.txt", Picture(5)), DropOutcome::Ignored, 0},
        {"no extension", Write("f", Picture(5)), DropOutcome::Ignored, 0},
        {"folder", File("folder.pac"), DropOutcome::Ignored, 0},
        {"missing", File("gone.pac"), DropOutcome::Ignored, 0},
    };
    for (const Case& c : cases) {
        ImageSlotTable slots{};
        slots[4] = ImageSlot{kSlotFromOpf, "old.opf", 6};
        EXPECT_EQ(DropFileOnSlot(slots, 4, c.path), c.outcome) << c.name;
        if (c.outcome == DropOutcome::Accepted) {
            EXPECT_EQ(slots[4].SlotSource, c.kind) << c.name;
            EXPECT_EQ(slots[4].SourcePath, c.path) << c.name;
            EXPECT_EQ(slots[4].SourceIndex, 6) << c.name;  // the index is left as it was
        } else {
            EXPECT_EQ(slots[4].SourcePath, "old.opf") << c.name;
        }
    }
    // Ignored files are passed over silently; only a refused bitmap brings up a message.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ImageSlotTest, BitmapsOfAnotherShapeAreRefusedWithTheMessageAndTheSlotUnchanged) {
    Bytes deep = Picture(1);
    // Byte 28 of a bitmap file is the low byte of its bits per pixel: 14 bytes of file header,
    // then 14 into the info header. The picture now claims 24 bits instead of 8.
    deep[28] = 24;
    // One fault each: the wrong size, the wrong colour depth, and a file cut off after 200 bytes.
    const std::string paths[] = {
        Write("big.bmp", MakeBitmap8(32, 32, TestPalette(), std::vector<std::uint8_t>(1024, 1))),
        Write("deep.bmp", deep),
        Write("short.bmp", Slice(Picture(1), 0, 200)),
    };
    for (const std::string& path : paths) {
        ImageSlotTable slots{};
        slots[2] = ImageSlot{kSlotFromSnack, "keep.pac", 0};
        dialogs.messages.clear();
        EXPECT_EQ(DropFileOnSlot(slots, 2, path), DropOutcome::Refused) << path;
        EXPECT_EQ(slots[2].SourcePath, "keep.pac");
        EXPECT_EQ(slots[2].SlotSource, kSlotFromSnack);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // rfind with position 0 tests for a prefix, so the text after the path is left open.
        EXPECT_EQ(dialogs.messages[0].text.rfind("16×16 256色のビットマップ以外は利用できません\r\n\r\n" + path + "\r\n", 0), 0u);
        EXPECT_EQ(dialogs.messages[0].caption, "Tavo");
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Exclamation);
    }
}

TEST_F(ImageSlotTest, InformationTexts) {
    ImageSlotTable slots{};
    slots[0] = ImageSlot{kSlotFromOpf, "/sets/kuma.opf", 0};
    slots[11] = ImageSlot{kSlotFromSnack, "/shelf/a.pac", 3};
    EXPECT_EQ(SlotInformationText(slots, 5), "画像5\r\n\r\n設定画像なし");
    EXPECT_EQ(SlotInformationText(slots, 0), "画像0\r\n\r\nファイル名:/sets/kuma.opf\r\nIndex #:0");
    // Slot 11 has index 3, but the index line is shown only for a picture from a set.
    EXPECT_EQ(SlotInformationText(slots, 11), "画像11\r\n\r\nファイル名:/shelf/a.pac");
}

TEST_F(ImageSlotTest, SwapExchangesWholeRecords) {
    ImageSlotTable slots{};
    slots[3] = ImageSlot{kSlotFromOpf, "x.opf", 9};
    slots[7] = ImageSlot{kSlotFromBitmap, "y.bmp", 2};
    // Kind, path and index have to move together, since the index has a meaning only with its own
    // file.
    SwapSlots(slots, 3, 7);
    EXPECT_EQ(slots[3].SourcePath, "y.bmp");
    EXPECT_EQ(slots[3].SlotSource, kSlotFromBitmap);
    EXPECT_EQ(slots[3].SourceIndex, 2);
    EXPECT_EQ(slots[7].SourcePath, "x.opf");
    EXPECT_EQ(slots[7].SourceIndex, 9);
}

TEST_F(ImageSlotTest, PictureOffsetsFollowTheSourceKind) {
    const std::string set = Write("s.opf", OpfSet("s", Pairs(10, 3)));
    EXPECT_EQ(SlotPictureOf(ImageSlot{}).Path, Bin("null.bin"));
    EXPECT_EQ(SlotPictureOf(ImageSlot{}).Offset, 0);
    // No a.pac or a.bmp is written here, so these offsets follow from the kind alone.
    EXPECT_EQ(SlotPictureOf(ImageSlot{kSlotFromSnack, "a.pac", 0}).Offset, 904);
    EXPECT_EQ(SlotPictureOf(ImageSlot{kSlotFromBitmap, "a.bmp", 0}).Offset, 0);
    // Pictures in a set lie 1460 bytes apart from byte 516 on, so index 2 starts at 516 + 2920 =
    // 3436.
    EXPECT_EQ(SlotPictureOf(ImageSlot{kSlotFromOpf, set, 2}).Offset, 516 + 2 * 1460);
}

TEST_F(ImageSlotTest, ASetWithFewerThanTwelveEntriesLeavesTheOtherSlotsBlank) {
    const std::string set = Write("five.opf", OpfSet("five", Pairs(10, 5)));
    ASSERT_EQ(OpfEntryCountForSlots(set), 5);
    ImageSlotTable slots{};
    // Every slot starts out filled, so the blank ones at the end must have been cleared by the
    // assignment.
    for (auto& slot : slots) slot = ImageSlot{kSlotFromSnack, "stale.pac", 4};
    // Runs over all slots, not just the five entries: an index of 5 or more is beyond the count
    // and empties its slot.
    for (int i = 0; i < kSlotCount; ++i) AssignSlotFromOpf(slots[static_cast<std::size_t>(i)], set, i, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(slots[static_cast<std::size_t>(i)].SourcePath, set);
        EXPECT_EQ(slots[static_cast<std::size_t>(i)].SourceIndex, i);
    }
    for (int i = 5; i < kSlotCount; ++i) EXPECT_TRUE(IsEmptySlot(slots[static_cast<std::size_t>(i)])) << i;
    // 100 bytes end before byte 516, where the first entry would start, and such a file counts as
    // having no entries.
    EXPECT_EQ(OpfEntryCountForSlots(Write("bad.opf", Bytes(100, 1))), 0);
}

}  // namespace
