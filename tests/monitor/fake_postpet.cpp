// A stand-in for PostPet's main window: one X11 window with a given class and title, kept until stdin closes.
// Usage: fake_postpet [--client-list | --managed] [class [title]]   (defaults "TMainWnd" and "PostPet（テスト）")
// --client-list also plays an EWMH window manager: the root's _NET_CLIENT_LIST names this window only.
// --managed waits until a window manager has taken the window in (it carries WM_STATE and is viewable, its
// frame mapped) before "ready".
// Prints "ready" once the window is mapped (or "unmanaged" when no manager took it in within 20 s); a line
// "quit" or the end of stdin closes it.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void SetText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& bytes) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(bytes.size()),
                        bytes.data());
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool clientList = argc > 1 && std::string(argv[1]) == "--client-list";
    const bool managed = argc > 1 && std::string(argv[1]) == "--managed";
    if (clientList || managed) ++first;
    std::string windowClass = argc > first ? argv[first] : "TMainWnd";
    std::string title = argc > first + 1 ? argv[first + 1] : "PostPet（テスト）";

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "fake_postpet: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;

    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    // WM_CLASS holds the instance and the class, each ended by a NUL.
    SetText(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, windowClass + '\0' + windowClass + '\0');
    SetText(c, w, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), title);
    SetText(c, w, XCB_ATOM_WM_NAME, Atom(c, "UTF8_STRING"), title);
    xcb_map_window(c, w);
    xcb_atom_t clientListAtom = Atom(c, "_NET_CLIENT_LIST");
    if (clientList)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, clientListAtom, XCB_ATOM_WINDOW, 32, 1, &w);
    // A round trip makes sure the server has done all of the above before we say so.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    bool ready = true;
    if (managed) {
        const xcb_atom_t wmState = Atom(c, "WM_STATE");
        ready = false;
        for (int i = 0; i < 1000 && !ready; ++i) {
            xcb_get_property_reply_t* state =
                xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            ready = state && state->type != XCB_ATOM_NONE && attributes &&
                    attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(state);
            std::free(attributes);
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::cout << (ready ? "ready" : "unmanaged") << std::endl;

    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
    if (clientList) xcb_delete_property(c, screen->root, clientListAtom);
    xcb_destroy_window(c, w);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return 0;
}
