// The window list and PostPet detection under window managers that put windows into frames and keep no
// _NET_CLIENT_LIST: weston's XWayland (the X display of a Wayland desktop), and frames of every depth built by hand.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WestonServer.h"
#include "OnXServer.h"
#include "XvfbServer.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "platform/WindowList.h"

namespace {

// What the root of `display` shows: whether it carries a client list, and the WM_CLASS classes of its
// children (frames have none).
struct RootView {
    bool clientList = false;
    std::vector<std::string> childClasses;
};

RootView ReadRoot(const std::string& display) {
    RootView view;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return view;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_CLIENT_LIST";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* list =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_ANY, 0, 1), nullptr);
        view.clientList = list && list->type != XCB_ATOM_NONE;
        std::free(list);
    }
    std::free(atom);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* cls = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            if (cls && xcb_get_property_value_length(cls) > 0) {
                const char* value = static_cast<const char*>(xcb_get_property_value(cls));
                view.childClasses.emplace_back(value, strnlen(value, static_cast<std::size_t>(xcb_get_property_value_length(cls))));
            }
            std::free(cls);
        }
        std::free(tree);
    }
    xcb_disconnect(c);
    return view;
}

using WindowListUnderWeston = OnXServer<WestonServer>;

TEST_F(WindowListUnderWeston, PostPetInsideItsFrameIsSeen) {
    const struct {
        const char* windowClass;
        const char* title;
        bool isPostPet;
    } cases[] = {{"TMainWnd", "PostPet（テスト）", true},
                 {"postpet20.exe", "ポストペット", true},
                 {"TMainWnd", "PostPet(テスト)", false},
                 {"Other", "ほかの窓", false}};
    for (const auto& c : cases) {
        ChildProgram window({FAKE_POSTPET, "--managed", c.windowClass, c.title}, server->Display());
        ASSERT_EQ(window.ReadLine(), "ready") << c.title;
        // The setting of the fault: the window sits in a frame, and the root names no clients.
        const RootView root = ReadRoot(server->Display());
        ASSERT_FALSE(root.clientList);
        ASSERT_EQ(std::count(root.childClasses.begin(), root.childClasses.end(), c.windowClass), 0);

        const auto list = platform::ListTopLevelWindows();
        ASSERT_TRUE(list.has_value());
        EXPECT_TRUE(std::any_of(list->begin(), list->end(), [&](const auto& w) {
            return w.className == c.windowClass && w.title == c.title;
        })) << c.title;
        EXPECT_EQ(IsPostPetRunning(), c.isPostPet) << c.title;
        EXPECT_EQ(window.Close(), 0);
    }
    EXPECT_FALSE(IsPostPetRunning());
}

}  // namespace

namespace {

// A window manager of our own making on a private Xvfb display: it redirects the root's children to
// itself and builds the window trees window managers build, each client carrying WM_STATE.
class HandMadeFrames {
public:
    explicit HandMadeFrames(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const char name[] = "WM_STATE";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        wmState_ = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(atom);
        const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &redirect);
    }
    ~HandMadeFrames() { xcb_disconnect(c_); }

    // A window below `parent` (the root when none), mapped, with a class and title when given.
    xcb_window_t Window(xcb_window_t parent, const std::string& windowClass = "", bool withState = false) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent ? parent : screen_->root, 0, 0, 100, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        if (!windowClass.empty()) {
            const std::string both = windowClass + '\0' + windowClass + '\0';
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(both.size()), both.data());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(windowClass.size()), windowClass.data());
        }
        if (withState) {
            const std::uint32_t normal[2] = {1, XCB_WINDOW_NONE};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, wmState_, wmState_, 32, 2, normal);
        }
        xcb_map_window(c_, w);
        return w;
    }
    void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
};

// Every shape of frame a manager builds: the client at the root (no frame), one or two levels down, below
// a frame that holds other windows first; a frame with no client below it stands for itself.
TEST(WindowListUnderHandMadeFrames, ClientsAreFoundAtAnyDepthBelowTheirFrames) {
    XvfbServer server;
    if (!server.Running()) GTEST_SKIP() << "skipped: " << server.WhyNot();
    platform::SetWindowListProvider({});
    HandMadeFrames manager(server.Display());
    manager.Window(0, "AtRoot", true);
    manager.Window(manager.Window(0), "OneDown", true);
    manager.Window(manager.Window(manager.Window(0)), "TwoDown", true);
    const xcb_window_t busy = manager.Window(0);
    manager.Window(busy, "TitleBar");
    manager.Window(manager.Window(busy), "AfterTitle", true);
    manager.Window(manager.Window(0, "Bare"), "InsideBare");
    manager.Sync();

    const auto list = platform::ListX11Windows(server.Display());
    ASSERT_TRUE(list.has_value());
    std::vector<std::string> classes;
    for (const auto& w : *list) classes.push_back(w.className);
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, (std::vector<std::string>{"AfterTitle", "AtRoot", "Bare", "OneDown", "TwoDown"}));
}

}  // namespace
