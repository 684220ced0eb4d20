// The main window's two snack lists, and its first look for PostPet, read on worker threads while Qt and the
// window start up.
#pragma once

#include <future>
#include <optional>
#include <string>
#include <thread>

#include "hiyabo/store/OyatuList.h"
#include "platform/WindowList.h"

// Starts scanning `roomDir` and `shelfDir` at once. The workers only read the folders into their own lists;
// the window takes them over with TakeOrScan once it is built.
class StartupScan {
public:
    StartupScan(std::string roomDir, std::string shelfDir);
    ~StartupScan();  // waits for the workers
    StartupScan(const StartupScan&) = delete;
    StartupScan& operator=(const StartupScan&) = delete;

    // Waits for the scan of `directory` and moves its list into `list` if that folder was scanned and not
    // taken yet; otherwise (settings changed since the start, or taken before) scans `directory` now.
    void TakeOrScan(const std::string& directory, OyatuList& list);

    // Waits for the desktop's window list that the shelf's worker read after its scan (for the start-up
    // check for PostPet), and hands it over once; nothing when it could not be read or was taken before.
    std::optional<platform::WindowList> TakeWindowList();

private:
    std::string roomDir_, shelfDir_;
    OyatuList room_, shelf_;
    std::optional<platform::WindowList> windows_;
    std::promise<void> roomScanned_, shelfScanned_, windowsRead_;
    std::future<void> roomReady_ = roomScanned_.get_future(), shelfReady_ = shelfScanned_.get_future(),
                      windowsReady_ = windowsRead_.get_future();
    bool roomTaken_ = false, shelfTaken_ = false, windowsTaken_ = false;
    std::thread worker_, shelfWorker_;  // the room; the shelf, then the window list
};
