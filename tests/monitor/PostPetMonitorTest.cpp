// The PostPet monitor over a substituted window list: detection, the tick's messages, the start of PostPet.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "platform/WindowList.h"

using platform::TopLevelWindow;
using platform::WindowList;

namespace {

// Feeds the monitor made-up window lists and records what comes out: messages in the scripted
// dialogs, shelf switches in a vector, and the global PostPetRunning flag that carries the state
// from tick to tick. The fixture's provider returns its windows member at every query, so a test
// changes that member and then calls the startup check or a tick. Single windows are matched
// first, then sequences of ticks, then ticks that arrive while a message is still open, and last
// the launching of the program.
const TopLevelWindow kPostPet{"TMainWnd", "TMainWnd", "PostPet（テスト）"};

class Monitor : public ::testing::Test {
protected:
    // An empty list and no list differ: WindowList{} was read and holds no windows, while nullopt
    // means the list could not be read.
    std::optional<WindowList> windows = WindowList{};
    ScriptedDialogs dialogs;
    std::vector<bool> switched;  // every call of the shelf switch, true = enabled
    ShelfSwitch switchShelf = [this](bool enabled) { switched.push_back(enabled); };

    void SetUp() override {
        // The flag is global, so a test that ended with PostPet running would make the next one
        // see a change that never happened.
        PostPetRunning = false;
        platform::SetWindowListProvider([this] { return windows; });
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override {
        // The provider captures this fixture, so it must be removed before the fixture is
        // destroyed.
        platform::SetWindowListProvider({});
        SetCurrentDialogs(nullptr);
        PostPetRunning = false;
    }
    // Replaces the whole list, which also makes an unreadable one readable again.
    void SetPostPet(bool present) { windows = present ? WindowList{kPostPet} : WindowList{}; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : dialogs.messages) texts.push_back(m.text);
        return texts;
    }
};

struct DetectionCase {
    const char* what;
    TopLevelWindow window;
    bool postPet;
};

// A window can match in two ways. Either its instance or class name is TMainWnd in any letter case
// and the title contains the marker exactly, with the full-width parenthesis, or one of the names
// starts with postpet and ends with .exe in any case, whatever the title says.
const DetectionCase kDetection[] = {
    {"main window", {"TMainWnd", "TMainWnd", "PostPet（テスト）"}, true},
    {"title is only the marker", {"", "TMainWnd", "PostPet（"}, true},
    {"marker inside the title", {"", "TMainWnd", "モモ - PostPet（v2）"}, true},
    {"class in other letter case", {"tmainwnd", "TMAINWND", "PostPet（テスト）"}, true},
    {"class only as the instance name", {"TMainWnd", "", "PostPet（テスト）"}, true},
    {"Wine class postpet20.exe", {"postpet20.exe", "postpet20.exe", "Wine window"}, true},
    {"Wine class in capitals", {"POSTPET.EXE", "POSTPET.EXE", ""}, true},
    {"Wine class only as the class part", {"other", "PostPet2000.exe", ""}, true},
    {"title without the parenthesis", {"", "TMainWnd", "PostPet"}, false},
    {"ASCII parenthesis", {"", "TMainWnd", "PostPet(テスト)"}, false},
    {"space before the parenthesis", {"", "TMainWnd", "PostPet （テスト）"}, false},
    {"other letter case in the title", {"", "TMainWnd", "POSTPET（テスト）"}, false},
    {"right title, other class", {"xterm", "XTerm", "PostPet（テスト）"}, false},
    {"class with a suffix", {"", "TMainWndX", "PostPet（テスト）"}, false},
    {"exe name not starting with postpet", {"mypostpet20.exe", "mypostpet20.exe", ""}, false},
    {"postpet without .exe", {"postpet20", "postpet20", ""}, false},
    {"postpet .exe with more behind", {"postpet20.exe.so", "postpet20.exe.so", ""}, false},
    {"bare .exe", {"postpet.ex", "postpet.ex", ""}, false},
    {"empty record", {"", "", ""}, false},
};

TEST(PostPetDetection, Table) {
    for (const auto& c : kDetection) EXPECT_EQ(IsPostPetWindow(c.window), c.postPet) << c.what;
}

TEST(PostPetDetection, OnlyTheFirst255TitleBytesCount) {
    // 127 double-byte characters are 254 Shift-JIS bytes; "PostPet（" after them ends at byte 264.
    std::string prefix;
    // Each of these characters takes three bytes in UTF-8 but two in Shift-JIS, so the limit has
    // to be counted after conversion. Counted in UTF-8, even the shorter title below would be 369
    // bytes before its marker and would fail.
    for (int i = 0; i < 127; ++i) prefix += "あ";
    // After 254 bytes only one of the 255 is left, so the marker is cut off.
    EXPECT_FALSE(IsPostPetWindow({"", "TMainWnd", prefix + "PostPet（"}));
    // 123 characters (246 bytes) leave room for the 9 bytes of the marker.
    std::string shorter;
    for (int i = 0; i < 123; ++i) shorter += "あ";
    // 246 + 9 = 255: the marker ends exactly on the last byte that counts.
    EXPECT_TRUE(IsPostPetWindow({"", "TMainWnd", shorter + "PostPet（"}));
}

TEST_F(Monitor, SecondMainWindowWithTheTitleCounts) {
    // The search must not stop at the first window of the right class, because the matching title
    // may belong to a later one.
    windows = WindowList{{"", "TMainWnd", "別のプログラム"}, {"", "TMainWnd", "PostPet（モモ）"}};
    EXPECT_TRUE(IsPostPetRunning());
    windows = WindowList{{"", "TMainWnd", "別のプログラム"}, {"", "TMainWnd", "PostPet"}};
    EXPECT_FALSE(IsPostPetRunning());
}

TEST_F(Monitor, UnreadableListKeepsTheLastState) {
    // With no list to judge by, the answer is the current value of PostPetRunning: first false,
    // then true once the flag is set.
    windows = std::nullopt;
    EXPECT_FALSE(IsPostPetRunning());
    PostPetRunning = true;
    EXPECT_TRUE(IsPostPetRunning());
}

TEST_F(Monitor, EachChangeIsReportedOnce) {
    // Changes come at the third, sixth and eighth value, giving start, end, start and the switches
    // false, true, false. The two leading false values stay silent because the flag already starts
    // as false.
    const bool states[] = {false, false, true, true, true, false, false, true};
    for (bool present : states) {
        SetPostPet(present);
        PostPetMonitorTick(switchShelf);
        EXPECT_EQ(PostPetRunning, present);
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{kPostPetStartedMessage, kPostPetEndedMessage, kPostPetStartedMessage}));
    EXPECT_EQ(switched, (std::vector<bool>{false, true, false}));
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m.caption, "ヒヤボ");
        EXPECT_EQ(m.icon, MsgIcon::Exclamation);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
    }
}

TEST_F(Monitor, MessagesReadExactly) {
    EXPECT_STREQ(kPostPetAtStartupMessage, "ポストペットが起動しているため\r\n戸棚の操作を無効にします");
    EXPECT_STREQ(kPostPetStartedMessage, "ポストペットの起動を検知しました\r\n戸棚の操作を無効にします");
    EXPECT_STREQ(kPostPetEndedMessage, "ポストペットの終了を検知しました\r\n戸棚の操作を有効にします");
}

TEST_F(Monitor, StartupWithPostPetWarnsOnceAndTheFirstTickStaysSilent) {
    SetPostPet(true);
    CheckPostPetAtStartup(switchShelf);
    // The startup check has already set the flag, so this tick finds no change and adds neither a
    // message nor a switch.
    PostPetMonitorTick(switchShelf);
    EXPECT_TRUE(PostPetRunning);
    EXPECT_EQ(Texts(), std::vector<std::string>{kPostPetAtStartupMessage});
    EXPECT_EQ(switched, std::vector<bool>{false});
}

TEST_F(Monitor, StartupWithoutPostPetSaysNothing) {
    CheckPostPetAtStartup(switchShelf);
    PostPetMonitorTick(switchShelf);
    EXPECT_FALSE(PostPetRunning);
    EXPECT_TRUE(dialogs.messages.empty());
    // Even a call that enables the shelf would be recorded here, so without PostPet the switch
    // must not be called at all.
    EXPECT_TRUE(switched.empty());
}

TEST_F(Monitor, UnreadableListReportsNothing) {
    SetPostPet(true);
    PostPetMonitorTick(switchShelf);
    // A failed reading is not an end of PostPet: the flag stays true, and no end message appears.
    windows = std::nullopt;
    PostPetMonitorTick(switchShelf);
    EXPECT_TRUE(PostPetRunning);
    EXPECT_EQ(Texts(), std::vector<std::string>{kPostPetStartedMessage});
}

// The timer keeps firing while a message box is open: ticks delivered from inside the monitor's own
// message must not open a second one, and the shelf is already switched while the message is open.
class TickingDialogs : public ScriptedDialogs {
public:
    std::function<void()> whileOpen;
    int MessageBox(const MessageRequest& request) override {
        // The base records the message before the hook runs, so code in whileOpen already finds it
        // in messages.
        int answer = ScriptedDialogs::MessageBox(request);
        if (whileOpen) whileOpen();
        return answer;
    }
};

TEST_F(Monitor, TicksDuringItsOwnMessageStaySilent) {
    TickingDialogs ticking;
    SetCurrentDialogs(&ticking);
    std::vector<bool> runningSeenWhileOpen;
    // The first nested tick sees PostPet as the flag has it; the second finds it gone but must
    // stay silent and leave the flag true, or the later tick would have no change left to report.
    ticking.whileOpen = [&] {
        runningSeenWhileOpen.push_back(PostPetRunning);
        PostPetMonitorTick(switchShelf);
        SetPostPet(false);  // PostPet ends while the start message is still open
        PostPetMonitorTick(switchShelf);
    };
    SetPostPet(true);
    PostPetMonitorTick(switchShelf);
    ASSERT_EQ(ticking.messages.size(), 1u);
    EXPECT_EQ(ticking.messages[0].text, kPostPetStartedMessage);
    EXPECT_EQ(runningSeenWhileOpen, std::vector<bool>{true});

    // Without this the end message would run the hook again and add a second entry to
    // runningSeenWhileOpen along with further ticks.
    ticking.whileOpen = nullptr;
    PostPetMonitorTick(switchShelf);  // the first tick after the message reports the end
    ASSERT_EQ(ticking.messages.size(), 2u);
    EXPECT_EQ(ticking.messages[1].text, kPostPetEndedMessage);
    EXPECT_EQ(switched, (std::vector<bool>{false, true}));
}

TEST_F(Monitor, StartupWarnsBeforeTheShelfIsDisabled) {
    TickingDialogs ticking;
    SetCurrentDialogs(&ticking);
    std::vector<std::size_t> switchesSeenWhileOpen;
    // Records how many switches had happened when the warning opened; 0 proves that the shelf was
    // still untouched at that moment.
    ticking.whileOpen = [&] { switchesSeenWhileOpen.push_back(switched.size()); };
    SetPostPet(true);
    CheckPostPetAtStartup(switchShelf);
    EXPECT_EQ(switchesSeenWhileOpen, std::vector<std::size_t>{0});
    EXPECT_EQ(switched, std::vector<bool>{false});
    ASSERT_EQ(ticking.messages.size(), 1u);
    EXPECT_EQ(ticking.messages[0].icon, MsgIcon::Exclamation);
}

TEST_F(Monitor, TicksDuringAnotherModalWindowReport) {
    // A message of some other command is open when PostPet appears: the tick reports as usual.
    TickingDialogs ticking;
    SetCurrentDialogs(&ticking);
    ticking.whileOpen = [&] {
        ticking.whileOpen = nullptr;
        SetPostPet(true);
        PostPetMonitorTick(switchShelf);
    };
    ShowMessage("おやつを選んでください", "ヒヤボ");
    // The other command's message is recorded first and the monitor's second, since the tick runs
    // inside the first one.
    ASSERT_EQ(ticking.messages.size(), 2u);
    EXPECT_EQ(ticking.messages[1].text, kPostPetStartedMessage);
    EXPECT_TRUE(PostPetRunning);
}

TEST_F(Monitor, MissingPostPetProgramIsReported) {
    // The folder itself does not exist, so the start fails without depending on what is installed.
    std::string missing = (std::filesystem::temp_directory_path() / "no_such_dir_hiyabo" / "postpet20.exe").string();
    EXPECT_FALSE(LaunchPostPet(missing));
    EXPECT_FALSE(LaunchPostPet(""));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "ポストペットを起動できませんでした\r\n" + missing);
    EXPECT_EQ(dialogs.messages[0].caption, "ヒヤボ");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Exclamation);
    // An empty path is reported as well, and the text then ends after the line break.
    EXPECT_EQ(dialogs.messages[1].text, "ポストペットを起動できませんでした\r\n");
}

TEST_F(Monitor, StartablePostPetProgramStartsSilently) {
    // The result tells only that the program could be started, so one that exits at once is
    // enough.
    EXPECT_TRUE(LaunchPostPet("/bin/true"));
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
