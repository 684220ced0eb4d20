#include "StartupScan.h"

#include <utility>

StartupScan::StartupScan(std::string roomDir, std::string shelfDir)
    : roomDir_(std::move(roomDir)), shelfDir_(std::move(shelfDir)) {
    // Two workers: most of a scan is waiting on the file system, so the two folders are read side by side.
    worker_ = std::thread([this] {
        ScanOyatuDir(room_, roomDir_);
        roomScanned_.set_value();
    });
    shelfWorker_ = std::thread([this] {
        ScanOyatuDir(shelf_, shelfDir_);
        shelfScanned_.set_value();
        // The first read also opens the connection that the monitor's ticks keep using.
        windows_ = platform::ListTopLevelWindows();
        windowsRead_.set_value();
    });
}

StartupScan::~StartupScan() {
    if (worker_.joinable()) worker_.join();
    if (shelfWorker_.joinable()) shelfWorker_.join();
}

void StartupScan::TakeOrScan(const std::string& directory, OyatuList& list) {
    // The room is looked for first: with both folders the same, its list is the one handed over first.
    if (!roomTaken_ && directory == roomDir_) {
        roomReady_.wait();
        roomTaken_ = true;
        list = std::move(room_);
    } else if (!shelfTaken_ && directory == shelfDir_) {
        shelfReady_.wait();
        shelfTaken_ = true;
        list = std::move(shelf_);
    } else {
        ScanOyatuDir(list, directory);
    }
}

std::optional<platform::WindowList> StartupScan::TakeWindowList() {
    if (windowsTaken_) return std::nullopt;
    windowsReady_.wait();
    windowsTaken_ = true;
    return std::move(windows_);
}
