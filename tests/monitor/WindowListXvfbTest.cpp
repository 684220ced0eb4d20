// The X11 window list and PostPet detection against a private Xvfb display with our fake PostPet window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "XvfbServer.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "platform/WindowList.h"

namespace {

bool Lists(const platform::WindowList& list, const std::string& className, const std::string& title) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& w) { return w.className == className && w.title == title; });
}

class WindowListOnXvfb : public ::testing::Test {
protected:
    static inline XvfbServer* server = nullptr;

    static void SetUpTestSuite() { server = new XvfbServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (std::string(FAKE_POSTPET).empty()) GTEST_SKIP() << "skipped: built without xcb";
        if (!server->Running()) GTEST_SKIP() << "skipped: " << server->WhyNot();
        platform::SetWindowListProvider({});
        ::setenv("DISPLAY", server->Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        PostPetRunning = false;
    }
    void TearDown() override { ::setenv("QT_QPA_PLATFORM", "offscreen", 1); }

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
        ASSERT_EQ(fake.ReadLine(), "ready");
        auto during = platform::ListTopLevelWindows();
        ASSERT_TRUE(during.has_value());
        EXPECT_TRUE(Lists(*during, "TMainWnd", "PostPet（テスト）"));
        EXPECT_TRUE(IsPostPetRunning());
        EXPECT_EQ(fake.Close(), 0);
    }
    EXPECT_FALSE(IsPostPetRunning());
}

TEST_F(WindowListOnXvfb, WineClassNameCounts) {
    ChildProgram fake(Fake("postpet20.exe", "ポストペット"), server->Display());
    ASSERT_EQ(fake.ReadLine(), "ready");
    EXPECT_TRUE(IsPostPetRunning());
}

TEST_F(WindowListOnXvfb, MainWindowWithOtherTitleDoesNotCount) {
    ChildProgram fake(Fake("TMainWnd", "PostPet(テスト)"), server->Display());
    ASSERT_EQ(fake.ReadLine(), "ready");
    auto list = platform::ListTopLevelWindows();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(Lists(*list, "TMainWnd", "PostPet(テスト)"));
    EXPECT_FALSE(IsPostPetRunning());
}

struct NoDisplayCase {
    const char* display;
    const char* qpa;
};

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

}  // namespace
