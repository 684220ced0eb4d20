// A private Xvfb display and child programs on it, for the tests that need a real X11 server.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts Xvfb on a free display number; Running() is false (and WhyNot() says why) when it cannot.
class XvfbServer {
public:
    XvfbServer();
    // Starts Xvfb on the given display (":N"), such as the one a stopped server had.
    explicit XvfbServer(const std::string& display);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }  // ":N"
    const std::string& WhyNot() const { return whyNot_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string whyNot_;
};

// A program started on a display with pipes on its stdin and stdout; closing stdin asks it to end.
class ChildProgram {
public:
    ChildProgram(const std::vector<std::string>& argv, const std::string& display);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The next line of its output without the newline; "" at its end or after 30 s of silence.
    std::string ReadLine();
    // Closes its stdin and waits for it to end; returns its exit status.
    int Close();

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

// Full path of a program found on PATH, "" when there is none.
std::string FindOnPath(const std::string& name);
