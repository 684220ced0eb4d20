// The main window's two snack lists read on a worker thread while Qt and the window start up.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "hiyabo/store/OyatuList.h"

// Starts scanning `roomDir` and `shelfDir` at once. The worker only reads the folders into its own lists;
// the window takes them over with TakeOrScan once it is built. `warmUp`, when given, runs on the worker first:
// work whose result is cached for the window's load (loading libraries), so the load finds it done.
class StartupScan {
public:
    StartupScan(std::string roomDir, std::string shelfDir, std::function<void()> warmUp = {});
    ~StartupScan();  // waits for the workers
    StartupScan(const StartupScan&) = delete;
    StartupScan& operator=(const StartupScan&) = delete;

    // Waits for the worker and moves the list of `directory` into `list` if that folder was scanned and not
    // taken yet; otherwise (settings changed since the start, or taken before) scans `directory` now.
    void TakeOrScan(const std::string& directory, OyatuList& list);

private:
    void Join();
    std::string roomDir_, shelfDir_;
    OyatuList room_, shelf_;
    bool roomTaken_ = false, shelfTaken_ = false;
    std::thread worker_, shelfWorker_;  // the room with the warm-up, the shelf beside it
};
