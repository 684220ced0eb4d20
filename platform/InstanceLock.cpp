// Previous-instance test over QLockFile; a lock left by a crashed instance is taken over.
#include "InstanceLock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {

InstanceLock::InstanceLock(const std::string& programName, const std::string& lockDirectory) {
    QString dir = lockDirectory.empty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                        : QString::fromStdString(lockDirectory);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QDir().mkpath(dir);
    lock_ = std::make_unique<QLockFile>(dir + "/" + QString::fromStdString(programName) + ".lock");
    lock_->setStaleLockTime(0);  // only a dead owner makes the lock stale, never its age
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryLock() { return lock_->tryLock(0); }

}  // namespace platform
