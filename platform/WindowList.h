// The desktop's top-level windows with their class and title, in place of a window search by class.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TopLevelWindow {
    std::string instanceName;  // first part of WM_CLASS
    std::string className;     // second part of WM_CLASS
    std::string title;         // _NET_WM_NAME, else WM_NAME, as UTF-8
};

using WindowList = std::vector<TopLevelWindow>;

// The top-level windows of the desktop. An empty list when there is no X11 display (no DISPLAY,
// headless Qt platforms "offscreen" and "minimal", no server). Nothing when a display exists but
// could not be read this time (the server stalled or failed): callers then keep what they knew.
std::optional<WindowList> ListTopLevelWindows();

// Replaces the source of ListTopLevelWindows (tests); an empty function restores the X11 backend.
using WindowListProvider = std::function<std::optional<WindowList>()>;
void SetWindowListProvider(WindowListProvider provider);

// The X11 backend: the EWMH client list of the root window, or where the window manager keeps none the
// client window (the one with WM_STATE) below each viewable child of the root, that child itself when
// nothing below it has one. Never waits longer than `timeoutMs` for the server. The reads share one
// connection to the server, opened anew only when it broke (the next read then tries once more at once)
// or when the display changed.
std::optional<WindowList> ListX11Windows(const std::string& display, int timeoutMs = 1000);

// Closes the shared connection; the next read opens a new one.
void CloseX11Connection();
// How many connections the reads have opened so far (tests and benchmarks see the reuse).
int X11ConnectionsOpened();

}  // namespace platform
