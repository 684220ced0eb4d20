#include "StartupScan.h"

#include <utility>

StartupScan::StartupScan(std::string roomDir, std::string shelfDir, std::function<void()> warmUp)
    : roomDir_(std::move(roomDir)), shelfDir_(std::move(shelfDir)) {
    // Two workers: most of a scan is waiting on the file system, so the two folders are read side by side.
    worker_ = std::thread([this, warmUp = std::move(warmUp)] {
        if (warmUp) warmUp();
        ScanOyatuDir(room_, roomDir_);
    });
    shelfWorker_ = std::thread([this] { ScanOyatuDir(shelf_, shelfDir_); });
}

StartupScan::~StartupScan() { Join(); }

void StartupScan::Join() {
    if (worker_.joinable()) worker_.join();
    if (shelfWorker_.joinable()) shelfWorker_.join();
}

void StartupScan::TakeOrScan(const std::string& directory, OyatuList& list) {
    Join();
    if (!roomTaken_ && directory == roomDir_) {
        roomTaken_ = true;
        list = std::move(room_);
    } else if (!shelfTaken_ && directory == shelfDir_) {
        shelfTaken_ = true;
        list = std::move(shelf_);
    } else {
        ScanOyatuDir(list, directory);
    }
}
