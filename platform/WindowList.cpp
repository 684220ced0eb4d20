// Top-level windows read from the X11 server through xcb, on a helper thread so a stalled server cannot hang us.
#include "WindowList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#ifdef HIYABO_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace platform {
namespace {

std::mutex g_providerMutex;
WindowListProvider g_provider;

// A read that outlived its wait still runs; until it ends, further reads give up at once instead of piling up.
std::atomic<bool> g_readerBusy{false};

bool IsHeadlessQtPlatform() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (!qpa) return false;
    std::string_view name(qpa);
    return name.starts_with("offscreen") || name.starts_with("minimal");
}

#ifdef HIYABO_HAVE_XCB

constexpr std::size_t kMaxWindows = 10000;
constexpr std::uint32_t kClassLongs = 64;   // 256 bytes of WM_CLASS
constexpr std::uint32_t kTitleLongs = 1024; // 4 KB of title
constexpr int kMaxFrameDepth = 8;            // levels of frames searched for a client window

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Drops a UTF-8 character cut off at the end of a shortened property.
void TrimIncompleteUtf8(std::string& s) {
    std::size_t i = s.size();
    std::size_t back = 0;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    if (i == 0) return;
    unsigned char lead = static_cast<unsigned char>(s[i - 1]);
    std::size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead >= 0xC0 && back < need) s.resize(i - 1);
}

struct Property {
    bool present = false;
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
};

Property TakeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    Property p;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return p;
    if (reply->type != XCB_ATOM_NONE && reply->format == 8) {
        int length = xcb_get_property_value_length(reply);
        const char* value = static_cast<const char*>(xcb_get_property_value(reply));
        if (length > 0 && value) p.bytes.assign(value, static_cast<std::size_t>(length));
        p.present = true;
        p.type = reply->type;
    }
    std::free(reply);
    return p;
}

xcb_atom_t TakeAtom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The atom is created when no client has named it yet: a kept connection learns its atoms once, and a
// window manager or window that comes later uses the same ones.
xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* c, std::string_view name) {
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
}

// Windows of the EWMH client list; nothing when the root carries no such list (no EWMH window manager).
std::optional<std::vector<xcb_window_t>> ClientList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList) {
    if (clientList == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, static_cast<std::uint32_t>(kMaxWindows)), nullptr);
    if (!reply) return std::nullopt;
    std::optional<std::vector<xcb_window_t>> windows;
    if (reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        int count = xcb_get_property_value_length(reply) / 4;
        auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        windows.emplace(ids, ids + count);
    }
    std::free(reply);
    return windows;
}

// The mapped children of the root: the applications' windows without a window manager, their frames
// under a reparenting one. `managed` tells whether a window manager runs (a client redirects the root's
// children to itself), asked in the same round trip as the children.
std::vector<xcb_window_t> ViewableRootChildren(xcb_connection_t* c, xcb_window_t root, bool& managed) {
    std::vector<xcb_window_t> windows;
    const xcb_get_window_attributes_cookie_t rootCookie = xcb_get_window_attributes(c, root);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    xcb_get_window_attributes_reply_t* rootAttributes = xcb_get_window_attributes_reply(c, rootCookie, nullptr);
    managed = !rootAttributes || (rootAttributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    std::free(rootAttributes);
    if (!tree) return windows;
    int count = std::min<int>(xcb_query_tree_children_length(tree), static_cast<int>(kMaxWindows));
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) cookies.push_back(xcb_get_window_attributes(c, children[i]));
    for (int i = 0; i < count; ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, cookies[i], nullptr);
        if (!a) continue;
        if (a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect) windows.push_back(children[i]);
        std::free(a);
    }
    std::free(tree);
    return windows;
}

// Without a client list, the applications' windows below the mapped children of the root, found as ICCCM
// tools find them: the window that carries WM_STATE (set by the window manager on each window it manages),
// the child of the root itself or the first one found below it, level by level; a child of the root with
// none below it stands for itself, as do all of them when no window manager runs. Each level of every
// child is asked for at once, so a read costs a round trip per level, not per window. A child of the root
// is mostly a frame, so its children are asked for together with its WM_STATE; below it, only the windows
// found without one are looked into.
std::vector<xcb_window_t> ClientWindowsBelowRoot(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wmState) {
    bool managed = true;
    std::vector<xcb_window_t> clients = ViewableRootChildren(c, root, managed);
    if (!managed || wmState == XCB_ATOM_NONE) return clients;
    struct Candidate {
        std::size_t top;  // index of the child of the root it lies below
        xcb_window_t window;
        bool treeAsked = false;
        xcb_query_tree_cookie_t tree{};
    };
    std::vector<Candidate> level;
    level.reserve(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) level.push_back({i, clients[i]});
    std::vector<bool> found(clients.size(), false);
    std::size_t visited = 0;
    for (int depth = 0; depth < kMaxFrameDepth && !level.empty() && visited < kMaxWindows; ++depth) {
        visited += level.size();
        std::vector<xcb_get_property_cookie_t> states;
        states.reserve(level.size());
        for (Candidate& w : level) {
            states.push_back(xcb_get_property(c, 0, w.window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
            if (depth == 0) {
                w.tree = xcb_query_tree(c, w.window);
                w.treeAsked = true;
            }
        }
        for (std::size_t i = 0; i < level.size(); ++i) {
            xcb_get_property_reply_t* state = xcb_get_property_reply(c, states[i], nullptr);
            const std::size_t top = level[i].top;
            if (state && state->type != XCB_ATOM_NONE && !found[top]) {
                found[top] = true;
                clients[top] = level[i].window;
            }
            std::free(state);
        }
        for (Candidate& w : level) {
            if (found[w.top] && w.treeAsked) xcb_discard_reply(c, w.tree.sequence);
            if (!found[w.top] && !w.treeAsked) {
                w.tree = xcb_query_tree(c, w.window);
                w.treeAsked = true;
            }
        }
        std::vector<Candidate> next;
        for (const Candidate& w : level) {
            if (found[w.top]) continue;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, w.tree, nullptr);
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            const int count = xcb_query_tree_children_length(tree);
            for (int k = 0; k < count && visited + next.size() < kMaxWindows; ++k)
                next.push_back({w.top, children[k]});
            std::free(tree);
        }
        level = std::move(next);
    }
    return clients;
}

void SplitWmClass(const std::string& bytes, TopLevelWindow& w) {
    std::size_t nul = bytes.find('\0');
    w.instanceName = bytes.substr(0, nul);
    if (nul == std::string::npos) return;
    std::size_t end = bytes.find('\0', nul + 1);
    w.className = bytes.substr(nul + 1, end == std::string::npos ? std::string::npos : end - nul - 1);
}

// The one connection the reads share: opened at the first read, kept while it works, and opened anew
// only when it broke or the display changed. Only the reader that holds g_readerBusy touches it.
struct KeptConnection {
    xcb_connection_t* c = nullptr;
    std::string display;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t netName = XCB_ATOM_NONE;
    xcb_atom_t utf8 = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
};
KeptConnection g_kept;
std::atomic<int> g_connectionsOpened{0};

void Disconnect() {
    if (g_kept.c) xcb_disconnect(g_kept.c);
    g_kept = KeptConnection{};
}

// Connects to `display` and learns the root window and the atoms once. False when there is no server.
bool Connect(const std::string& display) {
    Disconnect();
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screenNumber);
    ++g_connectionsOpened;
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(c);
        return false;
    }
    g_kept.c = c;
    g_kept.display = display;
    g_kept.root = screens.data->root;
    auto clientListCookie = AskAtom(c, "_NET_CLIENT_LIST");
    auto netNameCookie = AskAtom(c, "_NET_WM_NAME");
    auto utf8Cookie = AskAtom(c, "UTF8_STRING");
    auto wmStateCookie = AskAtom(c, "WM_STATE");
    g_kept.clientList = TakeAtom(c, clientListCookie);
    g_kept.netName = TakeAtom(c, netNameCookie);
    g_kept.utf8 = TakeAtom(c, utf8Cookie);
    g_kept.wmState = TakeAtom(c, wmStateCookie);
    return true;
}

// One read of the window list over the kept connection; nothing when the connection broke meanwhile.
std::optional<WindowList> ReadWindows(const KeptConnection& k) {
    xcb_connection_t* c = k.c;
    std::vector<xcb_window_t> windows;
    if (auto listed = ClientList(c, k.root, k.clientList)) windows = std::move(*listed);
    else windows = ClientWindowsBelowRoot(c, k.root, k.wmState);

    struct Cookies {
        xcb_get_property_cookie_t wmClass, netName, wmName;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t w : windows) {
        cookies.push_back({xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kClassLongs),
                           xcb_get_property(c, 0, w, k.netName, k.utf8, 0, kTitleLongs),
                           xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleLongs)});
    }
    WindowList list;
    list.reserve(windows.size());
    for (const Cookies& cookie : cookies) {
        TopLevelWindow w;
        SplitWmClass(TakeProperty(c, cookie.wmClass).bytes, w);
        Property net = TakeProperty(c, cookie.netName);
        Property name = TakeProperty(c, cookie.wmName);
        if (net.present && k.netName != XCB_ATOM_NONE) {
            w.title = net.bytes;
        } else if (name.present) {
            bool utf8Text = name.type == k.utf8 && k.utf8 != XCB_ATOM_NONE;
            w.title = utf8Text ? name.bytes : Latin1ToUtf8(name.bytes);
        }
        TrimIncompleteUtf8(w.title);
        list.push_back(std::move(w));
    }
    // Errors of this read (a window closed between the list and its properties) arrive as events on a
    // connection that is kept: dropped here so that they do not pile up from tick to tick.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
    if (xcb_connection_has_error(c)) return std::nullopt;  // the connection broke during the read
    return list;
}

std::optional<WindowList> QueryServer(const std::string& display) {
    const bool reused = g_kept.c && g_kept.display == display && !xcb_connection_has_error(g_kept.c);
    if (!reused && !Connect(display)) return WindowList{};  // no server: no windows
    std::optional<WindowList> list = ReadWindows(g_kept);
    // A kept connection that broke (the server restarted, say) is opened anew once, at once.
    if (!list && reused) {
        if (!Connect(display)) return WindowList{};
        list = ReadWindows(g_kept);
    }
    if (!list) Disconnect();  // the list is unknown this time; the next read connects anew
    return list;
}

void DropConnection() { Disconnect(); }

#else

std::atomic<int> g_connectionsOpened{0};
std::optional<WindowList> QueryServer(const std::string&) { return WindowList{}; }
void DropConnection() {}

#endif

struct PendingRead {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<WindowList> result;
};

}  // namespace

std::optional<WindowList> ListX11Windows(const std::string& display, int timeoutMs) {
    if (display.empty()) return WindowList{};
    bool expected = false;
    if (!g_readerBusy.compare_exchange_strong(expected, true)) return std::nullopt;

    auto pending = std::make_shared<PendingRead>();
    auto read = [pending, display] {
        std::optional<WindowList> result = QueryServer(display);
        {
            std::lock_guard lock(pending->mutex);
            pending->result = std::move(result);
            pending->finished = true;
            g_readerBusy = false;  // before the waiter wakes, so that its next read may start at once
        }
        pending->done.notify_all();
    };
    try {
        std::thread(read).detach();
    } catch (const std::system_error&) {
        g_readerBusy = false;  // no thread to be had this time
        return std::nullopt;
    }

    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pending->finished; }))
        return std::nullopt;
    return std::move(pending->result);
}

std::optional<WindowList> ListTopLevelWindows() {
    WindowListProvider provider;
    {
        std::lock_guard lock(g_providerMutex);
        provider = g_provider;
    }
    if (provider) return provider();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || IsHeadlessQtPlatform()) return WindowList{};
    return ListX11Windows(display);
}

void CloseX11Connection() {
    // Only when no reader holds the connection; a stuck reader keeps it until it ends.
    bool expected = false;
    if (!g_readerBusy.compare_exchange_strong(expected, true)) return;
    DropConnection();
    g_readerBusy = false;
}

int X11ConnectionsOpened() { return g_connectionsOpened; }

void SetWindowListProvider(WindowListProvider provider) {
    std::lock_guard lock(g_providerMutex);
    g_provider = std::move(provider);
}

}  // namespace platform
