#include "StartupScan.h"

#include <utility>

StartupScan::StartupScan(std::string roomDir, std::string shelfDir, std::function<void()> warmUp)
    : roomDir_(std::move(roomDir)), shelfDir_(std::move(shelfDir)) {
    worker_ = std::thread([this, warmUp = std::move(warmUp)] {
        if (warmUp) warmUp();
        ScanOyatuDir(room_, roomDir_);
        ScanOyatuDir(shelf_, shelfDir_);
    });
}

StartupScan::~StartupScan() {
    if (worker_.joinable()) worker_.join();
}

void StartupScan::TakeOrScan(const std::string& directory, OyatuList& list) {
    if (worker_.joinable()) worker_.join();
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
