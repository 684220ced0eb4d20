// The previous-instance test: one lock file per user and program.
#pragma once

#include <memory>
#include <string>

class QLockFile;

namespace platform {

class InstanceLock {
public:
    // `lockDirectory` empty: the user's runtime or temporary folder.
    explicit InstanceLock(const std::string& programName, const std::string& lockDirectory = "");
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another live instance holds it.
    bool TryLock();

private:
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace platform
