// The main window's two snack lists read on a worker thread while Qt and the window start up.
#pragma once

#include <string>
#include <thread>

#include "hiyabo/store/OyatuList.h"

// Starts scanning `roomDir` and `shelfDir` at once. The worker only reads the folders into its own lists;
// the window takes them over with TakeOrScan once it is built.
class StartupScan {
public:
    StartupScan(std::string roomDir, std::string shelfDir);
    ~StartupScan();  // waits for the worker
    StartupScan(const StartupScan&) = delete;
    StartupScan& operator=(const StartupScan&) = delete;

    // Waits for the worker and moves the list of `directory` into `list` if that folder was scanned and not
    // taken yet; otherwise (settings changed since the start, or taken before) scans `directory` now.
    void TakeOrScan(const std::string& directory, OyatuList& list);

private:
    std::string roomDir_, shelfDir_;
    OyatuList room_, shelf_;
    bool roomTaken_ = false, shelfTaken_ = false;
    std::thread worker_;
};
