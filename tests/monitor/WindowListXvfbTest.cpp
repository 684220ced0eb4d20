// The X11 window list and PostPet detection against a private Xvfb display with our fake PostPet window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <memory>
#include <thread>
#include <unistd.h>

#include "OnXServer.h"
#include "XvfbServer.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "platform/WindowList.h"

namespace {

// Checks the X11 window list, and the PostPet detection built on it, against real X servers. The
// fixture shares one Xvfb among its tests and points DISPLAY and QT_QPA_PLATFORM at it, so both
// environment variables are state that passes from test to test. A test starts the fake window
// program, waits for its "ready" line, and only then reads the list or calls IsPostPetRunning. The
// tests outside the fixture need no Xvfb: they cover a missing display, a display nobody serves,
// and a server that stays silent.
bool Lists(const platform::WindowList& list, const std::string& className, const std::string& title) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& w) { return w.className == className && w.title == title; });
}

class WindowListOnXvfb : public OnXServer<XvfbServer> {
protected:

    std::vector<std::string> Fake(const std::string& windowClass, const std::string& title) {
        return {FAKE_POSTPET, windowClass, title};
    }
};

TEST_F(WindowListOnXvfb, FakePostPetAppearsAndDisappears) {
    auto before = platform::ListTopLevelWindows();
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(Lists(*before, "TMainWnd", "PostPet（テスト）"));
    EXPECT_FALSE(IsPostPetRunning());
    {
        ChildProgram fake(Fake("TMainWnd", "PostPet（テスト）"), server->Display());
        // The fake prints "ready" after a round trip to the server, so the window is mapped by
        // now. If it found no display it would exit, and ReadLine would give "" and stop the test
        // here.
        ASSERT_EQ(fake.ReadLine(), "ready");
        auto during = platform::ListTopLevelWindows();
        ASSERT_TRUE(during.has_value());
        EXPECT_TRUE(Lists(*during, "TMainWnd", "PostPet（テスト）"));
        EXPECT_TRUE(IsPostPetRunning());
        // The fake destroys its window and waits for the server before it exits, and Close waits
        // for that exit, so the check after the block cannot still see the window.
        EXPECT_EQ(fake.Close(), 0);
    }
    EXPECT_FALSE(IsPostPetRunning());
}

TEST_F(WindowListOnXvfb, WineClassNameCounts) {
    ChildProgram fake(Fake("postpet20.exe", "ポストペット"), server->Display());
    ASSERT_EQ(fake.ReadLine(), "ready");
    EXPECT_TRUE(IsPostPetRunning());
}

// Differs from the first test only in the parentheses, which are ASCII here and full-width there.
// The window must still be in the list, which shows that the title decides and not a missing
// window.
TEST_F(WindowListOnXvfb, MainWindowWithOtherTitleDoesNotCount) {
    ChildProgram fake(Fake("TMainWnd", "PostPet(テスト)"), server->Display());
    ASSERT_EQ(fake.ReadLine(), "ready");
    auto list = platform::ListTopLevelWindows();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(Lists(*list, "TMainWnd", "PostPet(テスト)"));
    EXPECT_FALSE(IsPostPetRunning());
}

// Two windows are open but the client list names only "Other", so the PostPet window, though
// mapped, must stay out of the list and out of the detection.
TEST_F(WindowListOnXvfb, WindowManagerClientListIsUsedWhenPresent) {
    ChildProgram unlisted(Fake("TMainWnd", "PostPet（外）"), server->Display());
    ASSERT_EQ(unlisted.ReadLine(), "ready");
    ChildProgram listed({FAKE_POSTPET, "--client-list", "Other", "ほかの窓"}, server->Display());
    ASSERT_EQ(listed.ReadLine(), "ready");
    auto list = platform::ListTopLevelWindows();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(Lists(*list, "Other", "ほかの窓"));
    EXPECT_FALSE(Lists(*list, "TMainWnd", "PostPet（外）"));
    EXPECT_FALSE(IsPostPetRunning());
    listed.Close();  // no client list any more: the viewable root children count again
    EXPECT_TRUE(IsPostPetRunning());
}

// The checks share one connection; a server that went away and came back is read again at once.
TEST_F(WindowListOnXvfb, OneConnectionServesEveryCheckAndIsOpenedAnewWhenItBreaks) {
    // Drops a connection kept from an earlier test; otherwise the five checks below might open
    // none and the count would not rise by one.
    platform::CloseX11Connection();
    const int before = platform::X11ConnectionsOpened();
    for (int tick = 0; tick < 5; ++tick) EXPECT_FALSE(IsPostPetRunning());
    EXPECT_EQ(platform::X11ConnectionsOpened(), before + 1);

    auto first = std::make_unique<XvfbServer>();
    ASSERT_TRUE(first->Running()) << first->WhyNot();
    // A copy, because Display() returns a reference into the server object that is destroyed
    // below.
    const std::string display = first->Display();
    ::setenv("DISPLAY", display.c_str(), 1);
    // Opens the connection to the first server, which is the one that breaks when that server
    // ends.
    EXPECT_FALSE(IsPostPetRunning());
    first.reset();  // the server ends under the kept connection ...
    XvfbServer second(display);  // ... and a new one starts on the same display
    ASSERT_TRUE(second.Running()) << second.WhyNot();
    // Declared after the server, so it is destroyed first and the program ends while its display
    // still exists.
    ChildProgram fake(Fake("TMainWnd", "PostPet（再起動）"), display);
    ASSERT_EQ(fake.ReadLine(), "ready");
    const int beforeRestart = platform::X11ConnectionsOpened();
    EXPECT_TRUE(IsPostPetRunning());  // read on a new connection within the same check
    EXPECT_EQ(platform::X11ConnectionsOpened(), beforeRestart + 1);
    EXPECT_TRUE(IsPostPetRunning());
    EXPECT_EQ(platform::X11ConnectionsOpened(), beforeRestart + 1);
    EXPECT_EQ(fake.Close(), 0);
    ::setenv("DISPLAY", server->Display().c_str(), 1);
}

struct NoDisplayCase {
    const char* display;
    const char* qpa;
};

// Each case must give a list that is present but empty: no X11 display in use counts as "no
// windows", not as a failed read. The last two cases hold even on a machine that has a display :0.
TEST(WindowListWithoutX11, EmptyList) {
    const NoDisplayCase cases[] = {{"", "xcb"}, {":0", "offscreen"}, {":0", "minimal"}};
    for (const auto& c : cases) {
        ::setenv("DISPLAY", c.display, 1);
        ::setenv("QT_QPA_PLATFORM", c.qpa, 1);
        auto list = platform::ListTopLevelWindows();
        ASSERT_TRUE(list.has_value()) << c.display << " " << c.qpa;
        EXPECT_TRUE(list->empty()) << c.display << " " << c.qpa;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

TEST(WindowListWithoutX11, DisplayWithoutServerGivesEmptyList) {
    auto list = platform::ListX11Windows(":31999");
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
}

// A server that accepts the connection and never answers: the read gives up, and while the stuck reader
// lives further reads give up at once instead of piling up threads.
TEST(WindowListWithoutX11, StalledServerDoesNotHang) {
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    std::string display;
    // Takes the first number whose socket name is free. The range stops at 31998, so the listener
    // never takes :31999, which the reads below need unserved.
    for (int n = 31900; n < 31999 && display.empty(); ++n) {
        // libxcb tries the abstract socket "@/tmp/.X11-unix/X<n>" first.
        std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        // An abstract name starts with a 0 byte and ends where the length says, so the length must
        // be exact. For X31900 the name has 21 characters, which gives the offset of sun_path + 1
        // + 21.
        auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0) display = ":" + std::to_string(n);
    }
    ASSERT_FALSE(display.empty());
    // accept() is never called: the kernel queues the connection, so the client connects and then
    // waits for a reply that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);

    EXPECT_FALSE(platform::ListX11Windows(display, 200).has_value());
    // Nobody serves this display, which alone would give an empty list; no value here shows that
    // the read was refused because the first reader is still stuck.
    EXPECT_FALSE(platform::ListX11Windows(":31999", 200).has_value());

    ::close(listener);  // the stuck reader now fails and ends
    std::optional<platform::WindowList> after;
    // The reader ends some time after the close, so this tries up to 100 times with 100 ms pauses
    // and stops at the first read that gives a value.
    for (int i = 0; i < 100 && !after; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = platform::ListX11Windows(":31999", 200);
    }
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->empty());
}

}  // namespace
