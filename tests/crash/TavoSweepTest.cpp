// The editor's two writing commands cut at every step: making a set over an existing one, and saving
// the slots' pictures over earlier exports. Each file under its own name is the old one or the new one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

#include "platform/SafeFile.h"
#include "tavo/TavoCommands.h"
#include "tests/crash/CrashSweep.h"
#include "tests/tavo/TavoTestFiles.h"

namespace fs = std::filesystem;

namespace {

class TavoSweep : public TavoFixture {
protected:
    // Three slots filled from a set, a snack and a bitmap, so that every kind of source is read.
    ImageSlotTable Slots() const {
        ImageSlotTable slots{};
        slots[0] = {kSlotFromOpf, File("source.opf"), 1};
        slots[1] = {kSlotFromSnack, File("source.pac"), 0};
        slots[2] = {kSlotFromBitmap, File("source.bmp"), 0};
        return slots;
    }
    void Sources() const {
        WriteFileBytes(File("source.opf"), OpfSet("src", Pairs(40, 3)));
        WriteFileBytes(File("source.pac"), Snack(60));
        WriteFileBytes(File("source.bmp"), Picture(80));
    }
    // The names in `folder` that a user sees (our work files start with a dot).
    static std::map<std::string, Bytes> VisibleFiles(const fs::path& folder) {
        std::map<std::string, Bytes> files;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file() && !crash::IsWorkPath(e.path().string()))
                files[e.path().filename().string()] = ReadFileBytes(e.path().string());
        return files;
    }
};

TEST_F(TavoSweep, MakingASetOverAnOldOneLeavesTheOldOrTheNewSet) {
    const fs::path folder = dir.path() / "bin";  // the save dialog opens in the program directory
    const std::string target = (folder / "mine.opf").string();
    const Bytes old = OpfSet("old", Pairs(10, 2));
    auto prepare = [&] {
        Sources();
        WriteFileBytes(target, old);
        dialogs.fileAnswers = {target};
        dialogs.answers = {IDYES};  // overwrite
        dialogs.messages.clear();
    };
    // The new set as a whole run makes it.
    prepare();
    ImageSlotTable slots = Slots();
    ASSERT_EQ(MakeImageSet(slots, "新しい", nullptr), MakeOutcome::Made);
    const Bytes made = ReadFileBytes(target);
    ASSERT_NE(made, old);
    const std::map<std::string, Bytes> before = [&] {
        prepare();
        return VisibleFiles(folder);
    }();

    crash::Sweep sweep;
    sweep.name = "tavo make";
    sweep.prepare = prepare;
    sweep.command = [&] {
        ::alarm(60);
        ImageSlotTable fresh = Slots();
        MakeImageSet(fresh, "新しい", nullptr);
    };
    sweep.afterCut = [&](const crash::Cut& cut) {
        std::map<std::string, Bytes> now = VisibleFiles(folder);
        ASSERT_EQ(now.count("mine.opf"), 1u) << cut.step;
        EXPECT_TRUE(now["mine.opf"] == old || now["mine.opf"] == made) << "cut before " << cut.step;
        if (cut.completed) {
            EXPECT_EQ(now["mine.opf"], made);
        }
        now.erase("mine.opf");
        std::map<std::string, Bytes> others = before;
        others.erase("mine.opf");
        EXPECT_EQ(now, others) << "cut before " << cut.step;  // nothing else of the user's changed
    };
    const crash::SweepResult result = crash::RunSweep(sweep);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(crash::PowerLossProblems(result.steps), std::vector<std::string>{});
}

TEST_F(TavoSweep, SavingPicturesOverEarlierExportsLeavesEachFileOldOrNew) {
    const fs::path folder = dir.path() / "export";
    const Bytes oldBitmap = Picture(5);
    auto prepare = [&] {
        Sources();
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* name : {"opfbmp01.bmp", "opfbmp02.bmp", "opfbmp03.bmp"})
            WriteFileBytes((folder / name).string(), oldBitmap);
        WriteFileBytes((folder / "mine.txt").string(), Bytes{'m'});
    };
    prepare();
    ASSERT_EQ(SaveSlotPictures(Slots(), folder.string()), "");
    const std::map<std::string, Bytes> saved = VisibleFiles(folder);
    ASSERT_EQ(saved.size(), 4u);

    crash::Sweep sweep;
    sweep.name = "tavo export";
    sweep.prepare = prepare;
    sweep.command = [&] {
        ::alarm(60);
        SaveSlotPictures(Slots(), folder.string());
    };
    sweep.afterCut = [&](const crash::Cut& cut) {
        const std::map<std::string, Bytes> now = VisibleFiles(folder);
        ASSERT_EQ(now.size(), 4u) << "cut before " << cut.step;
        for (const auto& [name, bytes] : now)
            EXPECT_TRUE(bytes == saved.at(name) || (name != "mine.txt" && bytes == oldBitmap))
                << name << ", cut before " << cut.step;
        if (cut.completed) {
            EXPECT_EQ(now, saved);
        }
    };
    const crash::SweepResult result = crash::RunSweep(sweep);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(crash::PowerLossProblems(result.steps), std::vector<std::string>{});
}

}  // namespace
