// Taking in dropped or opened snack files and archives (ours, jlha's, zip's), with the hand-over.
#include <chrono>
#include <thread>

#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/UnzipCapsule.h"
#include "hiyabo/store/Transfer.h"
#include "tests/packs/Scenario.h"

using namespace scenario;

namespace {

const std::string kQuestionTail = "個含まれています\r\nとりだして保存しますか";

class Intake : public Fridge {
protected:
    void SetUp() override {
        Fridge::SetUp();
        if (IsSkipped()) return;
        // The stand-in previous handler lives where blanks and shell characters would break a shell.
        handlerDir = root / "stand in; $(touch HACKED) 'q' & \"x\"";
        fs::create_directories(handlerDir);
        handler = handlerDir / "previous-handler";
        Write(handler, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
        fs::permissions(handler, fs::perms::owner_all);
        SetPreviousHandlerLookupForTesting([this](const std::string& ext) {
            lookedUp.push_back(ext);
            return handler.string();
        });
        work = root / "downloads";
        fs::create_directories(work);
    }
    void TearDown() override {
        SetPreviousHandlerLookupForTesting({});
        Fridge::TearDown();
    }
    // The arguments the stand-in handler received, waiting for it to finish (it runs on its own).
    std::string HandedOver() {
        for (int i = 0; i < 200 && !fs::exists(handlerDir / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Read(handlerDir / "args");
    }
    // An LHA archive of the given files of `work`, written by our library.
    fs::path OurLzh(const std::string& name, const std::string& patterns) {
        fs::path archive = work / name;
        LhaAdd(nullptr, "", archive.string(), patterns, work.string() + "/");
        EXPECT_TRUE(fs::exists(archive));
        return archive;
    }
    std::string Question(int count) const { return "このファイルには、おやつが" + std::to_string(count) + kQuestionTail; }
    bool NoStagingLeft() const {
        for (const auto& e : fs::directory_iterator(AppSettings.OyatuDir))
            if (e.path().filename().string().rfind(".hiyabo-", 0) == 0) return false;
        return true;
    }

    fs::path handlerDir, handler, work;
    std::vector<std::string> lookedUp;
};

TEST_F(Intake, ThreeDroppedSnacksMoveIntoTheRoom) {
    for (const char* name : {"one.pac", "two.PAC", "three.pac"}) Snack(work / name, name);
    std::map<std::string, std::string> bytes = Contents(work);
    for (const char* name : {"one.pac", "two.PAC", "three.pac"}) TakeInFile(nullptr, (work / name).string());
    EXPECT_TRUE(Contents(work).empty());
    ASSERT_EQ(dialogs.infoWindows.size(), 3u);
    for (const auto& window : dialogs.infoWindows) {
        EXPECT_EQ(window.InfoText, kStoredMessage);
        EXPECT_TRUE(window.StoreDateVisible);
    }
    EXPECT_EQ(dialogs.infoWindows[1].FileName, "two.PAC");
    for (const auto& [name, content] : bytes) {
        EXPECT_EQ(Read(Room() / name), content);
        EXPECT_TRUE(fs::exists(Room() / (name.substr(0, name.size() - 3) + "osd")));
    }
}

TEST_F(Intake, PacksAndOtherFilesAreIgnored) {
    Write(work / "room.paz", "pack");
    Write(work / "notes.txt", "text");
    Write(work / "noext", "x");
    for (const char* name : {"room.paz", "notes.txt", "noext"}) TakeInFile(nullptr, (work / name).string());
    EXPECT_EQ(Contents(work).size(), 3u);
    EXPECT_TRUE(Contents(Room()).empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(lookedUp.empty());
}

// Members of 4095 and 4096 bytes: only the first counts as a snack.
TEST_F(Intake, AnArchiveOffersItsSnacksBelow4096Bytes) {
    Write(work / "small.pac", std::string(4095, 's'));
    Write(work / "large.pac", std::string(4096, 'l'));
    const fs::path lzh = OurLzh("two.lzh", "*.pac");
    const std::string archiveBytes = Read(lzh);
    TakeInFile(nullptr, lzh.string());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Question(1));
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(Read(Room() / "small.pac"), std::string(4095, 's'));
    EXPECT_TRUE(fs::exists(Room() / "small.osd"));
    EXPECT_FALSE(fs::exists(Room() / "large.pac"));
    EXPECT_EQ(Read(lzh), archiveBytes);  // the archive is never changed
    EXPECT_TRUE(NoStagingLeft());
    EXPECT_TRUE(lookedUp.empty());
}

// Declined: the previous handler gets the path as given, as one argument, without a shell.
TEST_F(Intake, DeclinedSnacksHandTheArchiveOver) {
    if (!HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
    Snack(work / "x.pac", "ぶどう");
    ASSERT_TRUE(RunTool(work, {"jlha", "a", "made.lzh", "x.pac"}));
    fs::path odd = root / "my snacks & $(touch HACKED2); 'it'";
    fs::create_directories(odd);
    fs::rename(work / "made.lzh", odd / "made.lzh");
    dialogs.answers = {IDNO};
    TakeInFile(nullptr, (odd / "made.lzh").string());
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(lookedUp, std::vector<std::string>{"lzh"});
    EXPECT_EQ(HandedOver(), (odd / "made.lzh").string() + "\n");
    EXPECT_TRUE(Contents(Room()).empty());
    EXPECT_FALSE(fs::exists(handlerDir / "HACKED"));
    EXPECT_FALSE(fs::exists(odd / "HACKED2"));
}

// A ZIP made by zip: without snacks it is handed over (canonical path); with snacks and UnArcWithoutConfirm
// they come in without a question; names that cannot be extracted alone are skipped and named.
TEST_F(Intake, ZipArchivesFromZip) {
    if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
    Write(work / "readme.txt", "no snacks here");
    ASSERT_TRUE(RunTool(work, {"zip", "-q", "plain.zip", "readme.txt"}));
    TakeInFile(nullptr, (work / "plain.zip").string());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(HandedOver(), GetShortPath((work / "plain.zip").string()) + "\n");

    Snack(work / "warning.pac", "けいこく");
    Snack(work / "a-----b.pac", "せん");
    Snack(work / "two words.pac", "ふたこと");
    Snack(work / "star*.pac", "ほし");
    ASSERT_TRUE(RunTool(work, {"zip", "-q", "snacks.zip", "warning.pac", "a-----b.pac", "two words.pac", "star*.pac"}));
    AppSettings.UnArcWithoutConfirm = true;
    TakeInFile(nullptr, (work / "snacks.zip").string());
    EXPECT_TRUE(Read(Room() / "warning.pac") == Read(work / "warning.pac"));
    EXPECT_TRUE(Read(Room() / "a-----b.pac") == Read(work / "a-----b.pac"));
    EXPECT_FALSE(fs::exists(Room() / "two words.pac"));
    ASSERT_EQ(dialogs.messages.size(), 1u);  // no question; the skipped names
    EXPECT_EQ(dialogs.messages[0].text.find("このファイルには"), std::string::npos);
    EXPECT_NE(dialogs.messages[0].text.find("two words.pac"), std::string::npos);
    EXPECT_NE(dialogs.messages[0].text.find("star*.pac"), std::string::npos);
    EXPECT_EQ(dialogs.infoWindows.size(), 2u);
    EXPECT_TRUE(NoStagingLeft());
}

// Names that look like the listings' own marks are still members, in both listings.
TEST_F(Intake, NamesLikeListingMarksAreListed) {
    for (const char* name : {"warning.pac", "a-----b.pac", "0 files.pac", "no file.pac", "z.pac"})
        Write(work / name, std::string(100, 'x'));
    const fs::path lzh = OurLzh("marks.lzh", "*.pac");
    std::vector<ArchiveEntry> entries;
    EXPECT_EQ(LhaList(nullptr, lzh.string(), "*.pac", entries), 5);
    if (HaveTool("zip")) {
        ASSERT_TRUE(RunTool(work, {"zip", "-q", "marks.zip", "warning.pac", "0 files.pac", "a-----b.pac", "z.pac"}));
        EXPECT_EQ(ZipList(nullptr, (work / "marks.zip").string(), "*.pac", entries), 4);
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(TrimSpaces(e.Name));
        EXPECT_EQ(names, (std::vector<std::string>{"warning.pac", "0 files.pac", "a-----b.pac", "z.pac"}));
    }
}

// A listing longer than the libraries' 30000-byte output is asked again, so every member is offered.
TEST_F(Intake, LongListingsOfferEverySnack) {
    for (int i = 0; i < 400; ++i) Write(work / ("snack" + std::to_string(i) + ".pac"), std::to_string(i));
    const fs::path lzh = OurLzh("many.lzh", "*.pac");
    dialogs.answers = {IDNO};
    TakeInFile(nullptr, lzh.string());
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages[0].text, Question(400));
}

// An ".exe" that both libraries accept lists as neither and is left alone; one only LHA accepts is taken in.
TEST_F(Intake, SelfExtractingFiles) {
    if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
    Snack(work / "e.pac", "えび");
    const fs::path lzh = OurLzh("e.lzh", "e.pac");
    ASSERT_TRUE(RunTool(work, {"zip", "-q", "e.zip", "e.pac"}));
    Write(work / "both.exe", Read(lzh) + Read(work / "e.zip"));
    ASSERT_EQ(GetArchiveKind((work / "both.exe").string()), kArchiveLha + kArchiveZip);
    TakeInFile(nullptr, (work / "both.exe").string());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(lookedUp.empty());
    EXPECT_TRUE(Contents(Room()).empty());

    fs::copy_file(lzh, work / "lha.exe");
    dialogs.answers = {IDNO};
    TakeInFile(nullptr, (work / "lha.exe").string());
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(lookedUp.empty());  // an ".exe" is never handed on
    TakeInFile(nullptr, (work / "lha.exe").string());
    EXPECT_EQ(Read(Room() / "e.pac"), Read(work / "e.pac"));
}

// A snack of a name the room holds already replaces it, as every transfer does; a handler that cannot
// start is reported and the intake ends normally.
TEST_F(Intake, ReplacingAndAHandlerThatCannotStart) {
    Snack(Room() / "x.pac", "ふるい");
    Snack(work / "x.pac", "あたらしい", 2);
    const std::string fresh = Read(work / "x.pac");
    const fs::path lzh = OurLzh("x.lzh", "x.pac");
    TakeInFile(nullptr, lzh.string());
    EXPECT_EQ(Read(Room() / "x.pac"), fresh);

    SetPreviousHandlerLookupForTesting([this](const std::string&) { return (root / "missing-program").string(); });
    Write(work / "t.txt", "t");
    const fs::path empty = OurLzh("nosnack.lzh", "t.txt");
    dialogs.messages.clear();
    TakeInFile(nullptr, empty.string());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("起動できませんでした"), std::string::npos);
}

}  // namespace
