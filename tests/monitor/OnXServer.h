// A test fixture on a private X server of one kind (Xvfb, weston's XWayland), started once per test suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hiyabo/store/PostPetMonitor.h"
#include "platform/WindowList.h"

// The tests read the real window list of the server's display, with Qt on xcb; a server that cannot start
// skips them with its reason.
template <class Server>
class OnXServer : public ::testing::Test {
protected:
    static inline Server* server = nullptr;

    static void SetUpTestSuite() { server = new Server; }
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
};
