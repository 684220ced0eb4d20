// Requests handed from a later start of a program to its running instance: a Unix socket beside the
// instance lock, open to the user alone (its mode and each peer's user are checked), carrying a list of words.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

// Listens while it lives; only the instance that holds the program's lock makes one.
class HandOverServer {
public:
    // `onRequest` runs from the event loop with each request's words.
    HandOverServer(const std::string& programName, std::function<void(const std::vector<std::string>&)> onRequest,
                   const std::string& directory = "");
    ~HandOverServer();
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;
    bool Listening() const;

private:
    int fd_ = -1;
    std::string path_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(const std::vector<std::string>&)> onRequest_;
};

// Hands `words` to the running instance of `programName`. True once it has them; false when none listens.
bool HandOverToRunning(const std::string& programName, const std::vector<std::string>& words,
                       const std::string& directory = "");

}  // namespace platform
