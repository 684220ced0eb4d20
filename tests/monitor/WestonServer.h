// A private weston (headless) with XWayland: an X display whose window manager puts every window into a frame
// and keeps no _NET_CLIENT_LIST.
#pragma once

#include <string>
#include <sys/types.h>

class WestonServer {
public:
    WestonServer();
    ~WestonServer();
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;

    bool Running() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }  // ":N", XWayland started at the first client
    const std::string& WhyNot() const { return whyNot_; }

private:
    pid_t pid_ = -1;
    std::string runtimeDir_;
    std::string display_;
    std::string whyNot_;
};
