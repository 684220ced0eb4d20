// Taking in dropped or opened snack files and archives (ours, jlha's, zip's), with the hand-over.
#include <algorithm>
#include <chrono>
#include <thread>

#include "LhaWriter.h"
#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/UnzipCapsule.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/store/Transfer.h"
#include "platform/SafeFile.h"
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
    // An LHA archive of the given members (stored name, bytes) in this order, written by our LHA writer.
    fs::path CraftedLzh(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
        std::string bytes;
        for (const auto& [stored, content] : members) {
            const std::vector<std::uint8_t> member =
                arc::EncodeLhaMember({stored, std::vector<std::uint8_t>(content.begin(), content.end()), 1700000000});
            bytes.append(member.begin(), member.end());
        }
        bytes.push_back('\0');
        Write(work / name, bytes);
        return work / name;
    }
    // Snack files made in `work` with their bytes, by name.
    std::map<std::string, std::string> Snacks(int count, const std::string& stem = "s") {
        std::map<std::string, std::string> made;
        for (int i = 0; i < count; ++i) {
            const std::string name = stem + std::to_string(i) + ".pac";
            Snack(work / name, "おやつ" + std::to_string(i), i % 3);
            made[name] = Read(work / name);
        }
        return made;
    }
    std::string Question(int count) const { return "このファイルには、おやつが" + std::to_string(count) + kQuestionTail; }
    bool NoStagingLeft() const {
        for (const auto& e : fs::directory_iterator(AppSettings.OyatuDir))
            if (e.path().filename().string().rfind(".hiyabo-", 0) == 0) return false;
        return true;
    }

    bool Mentions(const std::string& text, const std::string& name) const {
        return text.find("\r\n" + name + "\r\n") != std::string::npos ||
               (text.size() >= name.size() + 2 && text.compare(text.size() - name.size() - 2, std::string::npos,
                                                               "\r\n" + name) == 0);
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

// Names with blanks pass the LHA command as one quoted word, so such snacks come in from an LZH; the ZIP
// command takes its names unquoted, so there they are skipped and named (ZipArchivesFromZip).
TEST_F(Intake, BlanksInNamesComeInFromLha) {
    Snack(work / "two words.pac", "ふたこと");
    Snack(work / " lead.pac", "まえ");
    const std::string bytes = Read(work / "two words.pac");
    const fs::path lzh = OurLzh("blanks.lzh", "*.pac");
    AppSettings.UnArcWithoutConfirm = true;
    TakeInFile(nullptr, lzh.string());
    EXPECT_EQ(Read(Room() / "two words.pac"), bytes);
    EXPECT_TRUE(fs::exists(Room() / "two words.osd"));
    // A name that begins with a blank is listed trimmed, so no member answers to it: it is named.
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_TRUE(Mentions(dialogs.messages.back().text, "lead.pac")) << dialogs.messages.back().text;
    EXPECT_FALSE(Mentions(dialogs.messages.back().text, "two words.pac"));
    EXPECT_TRUE(NoStagingLeft());
}

// Members sharing a name: the library takes a stored name at its first member only, and matches it
// exactly, so the snack offered is the snack stored, or its name is told; an oversized member never
// comes in place of a snack, and nothing is dropped without a word.
TEST_F(Intake, MembersOfOneNameAreTakenExactlyAsListed) {
    const std::string snackA = std::string(300, 'a'), snackB = std::string(200, 'b'), large(5000, 'L');
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> members;
        int offered;                 // the count in the question; 0: no question
        const char* storedAs;        // the room's file afterwards, or nullptr for none
        const std::string* content;  // its bytes
        const char* named;           // a name told as skipped, or nullptr
    } cases[] = {
        {"an oversized member first", {{"x.pac", large}, {"x.pac", snackA}}, 0, nullptr, nullptr, "x.pac"},
        {"an oversized member of another folder first", {{"sub/X.PAC", large}, {"X.PAC", snackA}}, 1, "X.PAC", &snackA, nullptr},
        {"an oversized member of another case first", {{"x.pac", large}, {"X.PAC", snackA}}, 1, "X.PAC", &snackA, nullptr},
        {"two snacks of one stored name", {{"x.pac", snackA}, {"x.pac", snackB}}, 1, "x.pac", &snackA, "x.pac"},
        {"two snacks landing under one name", {{"a/x.pac", snackA}, {"b/x.pac", snackB}}, 1, "x.pac", &snackA, "x.pac"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Room());
        fs::create_directories(Room());
        dialogs.messages.clear();
        const fs::path lzh = CraftedLzh("same" + std::to_string(n++) + ".lzh", c.members);
        TakeInFile(nullptr, lzh.string());
        std::vector<std::string> texts = MessageTexts();
        if (c.offered > 0) {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts[0], Question(c.offered));
        } else {
            for (const std::string& t : texts) EXPECT_EQ(t.find("このファイルには"), std::string::npos);
        }
        std::map<std::string, std::string> expected;
        if (c.storedAs != nullptr) {
            expected[c.storedAs] = *c.content;
            const std::string stem = std::string(c.storedAs).substr(0, std::string(c.storedAs).size() - 3);
            expected[stem + "osd"] = Read(Room() / (stem + "osd"));
        }
        EXPECT_EQ(Contents(Room()), expected);
        bool told = false, anySkipped = false;
        for (const std::string& t : texts) {
            anySkipped = anySkipped || t.find("取り出せなかった") != std::string::npos;
            told = told || (c.named != nullptr && Mentions(t, c.named));
        }
        EXPECT_EQ(anySkipped, c.named != nullptr);
        EXPECT_EQ(told, c.named != nullptr);
        EXPECT_TRUE(NoStagingLeft());
    }
}

// The exact extraction itself: a name asked for brings in no member of another case, folder or size.
TEST_F(Intake, ExactExtractionTakesOnlyTheNamedMember) {
    const fs::path lzh = CraftedLzh("exact.lzh", {{"x.pac", std::string(5000, 'L')}, {"X.PAC", "small"},
                                                  {"sub/X.PAC", std::string(6000, 'S')}, {"X.PAC", "later"}});
    const fs::path out = root / "out";
    fs::create_directories(out);
    LhaExtractNames(nullptr, lzh.string(), {"X.PAC"}, out.string() + "/");
    EXPECT_EQ(Contents(out), (std::map<std::string, std::string>{{"X.PAC", "small"}}));
    fs::remove_all(out);
    fs::create_directories(out);
    LhaExtractNames(nullptr, lzh.string(), {"sub\\X.PAC"}, out.string() + "/");
    EXPECT_EQ(Contents(out), (std::map<std::string, std::string>{{"X.PAC", std::string(6000, 'S')}}));
    if (HaveTool("zip")) {
        Write(work / "z" / "x.pac", std::string(5000, 'L'));
        Write(work / "z" / "X.PAC", "small");
        ASSERT_TRUE(RunTool(work / "z", {"zip", "-q", "../case.zip", "x.pac", "X.PAC"}));
        fs::remove_all(out);
        fs::create_directories(out);
        ZipExtractNames(nullptr, (work / "case.zip").string(), {"X.PAC"}, out.string() + "/");
        EXPECT_EQ(Contents(out), (std::map<std::string, std::string>{{"X.PAC", "small"}}));
    }
}

// An archive, a fridge and a room whose paths hold a double quote: the archive is searched and its snacks
// come in, LZH and ZIP alike, and nothing is handed over.
TEST_F(Intake, QuotedPathsAreReached) {
    AppSettings.OyatuDir = (root / "my \"cool\" fridge").string();
    AppSettings.CurrentRoomDir = AppSettings.OyatuDir + "/room \"0\"";
    fs::create_directories(AppSettings.CurrentRoomDir);
    const std::map<std::string, std::string> made = Snacks(2);
    const fs::path odd = root / "say \"cheese\"";
    fs::create_directories(odd);
    fs::rename(OurLzh("q.lzh", "*.pac"), odd / "a \"q\".lzh");
    AppSettings.UnArcWithoutConfirm = true;
    TakeInFile(nullptr, (odd / "a \"q\".lzh").string());
    for (const auto& [name, bytes] : made) EXPECT_EQ(Read(Room() / name), bytes) << name;
    if (HaveTool("zip")) {
        fs::remove_all(Room());
        fs::create_directories(Room());
        ASSERT_TRUE(RunTool(work, {"zip", "-q", "q.zip", "s0.pac", "s1.pac"}));
        fs::rename(work / "q.zip", odd / "z \"q\".zip");
        TakeInFile(nullptr, (odd / "z \"q\".zip").string());
        for (const auto& [name, bytes] : made) EXPECT_EQ(Read(Room() / name), bytes) << name;
    }
    EXPECT_TRUE(lookedUp.empty());
    for (const auto& e : fs::directory_iterator(AppSettings.OyatuDir))
        EXPECT_NE(e.path().filename().string().rfind(".hiyabo-", 0), 0u) << e.path();
}

// A room whose path holds a double quote is packed and unpacked through the capsules' plain links.
TEST_F(Intake, QuotedRoomPacksAndUnpacks) {
    const fs::path room = root / "fridge \"q\"" / "Room0";
    fs::create_directories(room);
    Snack(room / "a.pac", "いちご");
    Write(room / "a.osd", "36526\r\n");
    const std::map<std::string, std::string> before = Contents(room);
    const fs::path packs = root / "packs \"q\"";
    fs::create_directories(packs);
    dialogs.fileAnswers = {(packs / "room.paz").string()};
    ASSERT_EQ(PackOyatu(room.string(), "冷蔵庫", nullptr), PackOutcome::Done) << MessageTexts().back();
    EXPECT_TRUE(Contents(room).empty());
    dialogs.fileAnswers = {(packs / "room.paz").string()};
    ASSERT_EQ(UnpackOyatu(room.string(), "冷蔵庫", nullptr), PackOutcome::Done) << MessageTexts().back();
    FinishOldFileRemovals();
    EXPECT_EQ(Contents(room), before);
}

// Several snacks in one intake: each window while more follow offers 「以降は表示しない」; once ticked, the
// rest are stored without windows, and one summary ends the intake. One snack alone gets neither.
TEST_F(Intake, SeveralSnacksFewWindowsAndOneSummary) {
    const std::map<std::string, std::string> made = Snacks(4);
    const fs::path lzh = OurLzh("four.lzh", "*.pac");
    AppSettings.UnArcWithoutConfirm = true;
    dialogs.whileInfoWindowOpen = [this](const OyatuInfoRequest& request) {
        if (dialogs.infoWindows.size() == 2 && request.SkipRest != nullptr) *request.SkipRest = true;
    };
    TakeInFile(nullptr, lzh.string());
    ASSERT_EQ(dialogs.infoWindows.size(), 2u);
    EXPECT_NE(dialogs.infoWindows[0].SkipRest, nullptr);
    for (const auto& [name, bytes] : made) EXPECT_EQ(Read(Room() / name), bytes) << name;
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "おやつを4個、冷蔵庫にしまいました。");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Information);

    // A drop of three snack files: the last window offers nothing, and the summary follows.
    dialogs = ScriptedDialogs{};
    fs::remove_all(Room());
    const std::map<std::string, std::string> dropped = Snacks(3, "d");
    std::vector<std::string> paths;
    for (const auto& entry : dropped) paths.push_back((work / entry.first).string());
    TakeInFiles(nullptr, paths);
    ASSERT_EQ(dialogs.infoWindows.size(), 3u);
    EXPECT_NE(dialogs.infoWindows[0].SkipRest, nullptr);
    EXPECT_NE(dialogs.infoWindows[1].SkipRest, nullptr);
    EXPECT_EQ(dialogs.infoWindows[2].SkipRest, nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "おやつを3個、冷蔵庫にしまいました。");

    // One snack: its window offers nothing and no summary follows.
    dialogs = ScriptedDialogs{};
    Snack(work / "one.pac", "ひとつ");
    TakeInFile(nullptr, (work / "one.pac").string());
    ASSERT_EQ(dialogs.infoWindows.size(), 1u);
    EXPECT_EQ(dialogs.infoWindows[0].SkipRest, nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
}

// The intake of an archive shows its progress snack by snack; a Cancel stops between two snacks, every
// stored snack is whole, the rest stay in the archive only, and the summary says what was done.
TEST_F(Intake, ProgressAndCancelBetweenSnacks) {
    const std::map<std::string, std::string> made = Snacks(5);
    const fs::path lzh = OurLzh("five.lzh", "*.pac");
    const std::string archive = Read(lzh);
    AppSettings.UnArcWithoutConfirm = true;
    dialogs.cancelProgressAtStep = 3;
    TakeInFile(nullptr, lzh.string());
    ASSERT_EQ(dialogs.progressRequests.size(), 1u);
    EXPECT_EQ(dialogs.progressRequests[0].Total, 5);
    EXPECT_TRUE(dialogs.progressRequests[0].Cancellable);
    ASSERT_EQ(dialogs.progressSteps.size(), 3u);
    EXPECT_EQ(dialogs.progressSteps[0].done, 0);
    EXPECT_EQ(dialogs.progressSteps[2].done, 2);
    EXPECT_EQ(dialogs.progressSteps[2].text, "s2.pac");
    std::map<std::string, std::string> room = Contents(Room());
    EXPECT_EQ(room.size(), 4u);  // two snacks and their stored dates
    EXPECT_EQ(room["s0.pac"], made.at("s0.pac"));
    EXPECT_EQ(room["s1.pac"], made.at("s1.pac"));
    EXPECT_EQ(Read(lzh), archive);
    EXPECT_TRUE(NoStagingLeft());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "おやつを2個、冷蔵庫にしまいました。\r\n中止したため、「five.lzh」の残りのおやつ3個は冷蔵庫に入れていません。");

    // Without a Cancel every snack is stepped through.
    dialogs = ScriptedDialogs{};
    TakeInFile(nullptr, lzh.string());
    EXPECT_EQ(dialogs.progressSteps.size(), 5u);
    EXPECT_EQ(Contents(Room()).size(), 10u);
}

// An archive's snacks, and the snack files of one drop, are stored as one batch: every copy is written and
// synced before the first goes in under its name, and the room's folder is synced once for all of them.
TEST_F(Intake, SnacksAreStoredWithOneWaitForTheDisk) {
    const std::map<std::string, std::string> made = Snacks(4);
    const fs::path lzh = OurLzh("four.lzh", "*.pac");
    AppSettings.UnArcWithoutConfirm = true;
    std::vector<std::string> dropped;
    for (const auto& entry : made) dropped.push_back((work / entry.first).string());
    const struct {
        const char* what;
        std::vector<std::string> paths;
    } cases[] = {{"an archive", {lzh.string()}}, {"a drop of snack files", dropped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Room());
        dialogs = ScriptedDialogs{};
        std::vector<std::string> steps;
        const std::string room = Room().string();
        platform::SetFileFaultForTesting([&](const std::string& operation, const std::string& path) {
            if (path.rfind(room, 0) == 0) steps.push_back(operation);
            return false;
        });
        TakeInFiles(nullptr, c.paths);
        platform::SetFileFaultForTesting({});
        EXPECT_EQ(Contents(Room()).size(), 8u);
        const auto firstRename = std::find(steps.begin(), steps.end(), "rename");
        ASSERT_NE(firstRename, steps.end());
        EXPECT_EQ(std::count(steps.begin(), firstRename, "sync"), 8);  // four snacks and their stored dates
        EXPECT_EQ(std::count(firstRename, steps.end(), "sync"), 0);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "syncdir"), 1);
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().text, "おやつを4個、冷蔵庫にしまいました。");
    }
}

// A drop of several files: its progress moves on with every snack, an archive's too, and the summary tells
// apart what was stored, what lay in the fridge already, the snacks a cancel left in an archive and the files
// it left unopened. Names from Windows are shown decoded.
TEST_F(Intake, ADropCountsEverySnackAndTellsWhatWasNotTaken) {
    Snacks(5);
    const fs::path five = OurLzh("five.lzh", "s*.pac");
    for (int i = 0; i < 5; ++i) fs::remove(work / ("s" + std::to_string(i) + ".pac"));
    AppSettings.UnArcWithoutConfirm = true;
    const std::string cp932Name = "\x82\xE8\x82\xF1\x82\xB2.pac";  // りんご.pac as Windows names it
    struct Case {
        const char* what;
        std::vector<std::string> drop;  // names in `work`; "room/" names lie in the room already
        int cancelAt;                   // the progress step whose Cancel is pressed; 0: none
        std::int32_t total;
        std::vector<std::int32_t> done;  // each step's count
        std::string summary;
        std::vector<std::string> texts;  // the first steps' texts, where they matter
    } cases[] = {
        {"a cancel inside an archive", {"a.pac", "five.lzh", "b.pac", "notes.txt"}, 5, 8, {0, 1, 1, 2, 3},
         "おやつを3個、冷蔵庫にしまいました。\r\n中止したため、「five.lzh」の残りのおやつ3個は冷蔵庫に入れていません。"
         "\r\n中止したため、残りのファイル2個は開いていません。", {"a.pac", "five.lzh", "s0.pac"}},
        {"a cancel before an archive", {"a.pac", "five.lzh", "notes.txt"}, 2, 7, {0, 1},
         "おやつを1個、冷蔵庫にしまいました。\r\n中止したため、残りのファイル2個は開いていません。", {}},
        {"snacks in the fridge already", {"a.pac", "room/inroom.pac", "five.lzh", "b.pac"}, 0, 8, {0, 1, 2, 2, 3, 4, 5, 6, 7},
         "おやつを7個、冷蔵庫にしまいました。\r\n1個は、もともと冷蔵庫に入っていました。", {}},
        {"names from Windows", {cp932Name, "b.pac"}, 0, 2, {0, 1}, "おやつを2個、冷蔵庫にしまいました。",
         {"りんご.pac", "b.pac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Room());
        fs::create_directories(Room());
        for (const std::string& name : {std::string("a.pac"), std::string("b.pac"), cp932Name}) Snack(work / name, "おやつ");
        Snack(Room() / "inroom.pac", "なか");
        Write(work / "notes.txt", "text");
        dialogs = ScriptedDialogs{};
        dialogs.cancelProgressAtStep = c.cancelAt > 0 ? c.cancelAt : -1;
        std::vector<std::string> paths;
        for (const std::string& name : c.drop)
            paths.push_back(name.rfind("room/", 0) == 0 ? (Room() / name.substr(5)).string() : (work / name).string());
        TakeInFiles(nullptr, paths);
        ASSERT_EQ(dialogs.progressRequests.size(), 1u);
        EXPECT_EQ(dialogs.progressRequests[0].Total, c.total);
        std::vector<std::int32_t> done;
        for (const auto& step : dialogs.progressSteps) done.push_back(step.done);
        EXPECT_EQ(done, c.done);
        for (std::size_t i = 0; i < c.texts.size() && i < dialogs.progressSteps.size(); ++i)
            EXPECT_EQ(dialogs.progressSteps[i].text, c.texts[i]) << i;
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().text, c.summary);
        EXPECT_TRUE(NoStagingLeft());
    }
}

}  // namespace
