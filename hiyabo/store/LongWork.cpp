// The progress window and the cancel report shared by the commands that work through many snacks.
#include "LongWork.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Startup.h"

namespace {

// The window's progress, stopped once PostPet runs while the work may still stop.
class ShelfProgress : public Progress {
public:
    explicit ShelfProgress(std::unique_ptr<Progress> window) : window_(std::move(window)) {}
    bool Step(std::int32_t done, const std::string& text) override {
        const bool going = window_->Step(done, text);  // the monitor ticks in here
        return going && (finishing_ || !PostPetRunning);
    }
    bool Turn() override { return window_->Turn() && (finishing_ || !PostPetRunning); }
    void EndCancel() override {
        finishing_ = true;
        window_->EndCancel();
    }
    void Close() override { window_->Close(); }

private:
    std::unique_ptr<Progress> window_;
    bool finishing_ = false;
};

}  // namespace

std::unique_ptr<Progress> BeginOyatuProgress(const std::string& text, int total, bool changesShelf) {
    ProgressRequest request;
    request.Caption = kAppTitle;
    request.Text = text;
    request.Total = total;
    request.Cancellable = true;
    std::unique_ptr<Progress> window = CurrentDialogs().BeginProgress(request);
    if (!changesShelf) return window;
    return std::make_unique<ShelfProgress>(std::move(window));
}

std::string CancelledHeadline(bool changesShelf) {
    return changesShelf && PostPetRunning ? kStoppedForPostPetText : kCancelledText;
}

void ShowFinishing(Progress& progress, int total) {
    progress.EndCancel();
    progress.Step(total, kFinishingProgressText);
}

std::string CancelledMessage(int total, int done, int untouched, const std::string& doneVerb,
                             const std::string& headline) {
    return headline + "\r\n" + std::to_string(total) + "個のうち" + std::to_string(done) + "個のおやつを" +
           doneVerb + "。\r\n残りの" + std::to_string(untouched) + "個はそのまま残っています。";
}

bool RunBesideWindows(const std::function<bool()>& turn, const std::function<void()>& work,
                      const std::function<void()>& stop) {
    constexpr std::chrono::milliseconds kTurnInterval{50};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    auto body = [&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_one();
    };
    std::thread worker;
    try {
        worker = std::thread(body);
    } catch (const std::system_error&) {
        body();
    }
    bool cancelled = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (finished.wait_for(lock, kTurnInterval, [&] { return done; })) break;
        }
        if (!turn() && !cancelled) {
            cancelled = true;
            if (stop) stop();
        }
    }
    if (worker.joinable()) worker.join();
    if (failure) std::rethrow_exception(failure);
    return cancelled;
}

std::vector<std::string> SyncBesideWindows(platform::FileSystemSync& fileSystem,
                                           const std::vector<platform::StagedFile*>& files, Progress& progress) {
    std::vector<std::string> synced;
    RunBesideWindows([&] { progress.Turn(); return true; }, [&] { synced = fileSystem.Sync(files); });
    return synced;
}

std::string SyncFolderBesideWindows(const std::string& folder, Progress& progress) {
    std::string why;
    RunBesideWindows([&] { progress.Turn(); return true; }, [&] { why = platform::SyncFolderEntries(folder); });
    return why;
}

void TurnWhenDue::operator()() {
    // Well below the 100 ms after which a window looks hung, and seldom enough to cost nothing.
    constexpr std::chrono::milliseconds kDue{25};
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kDue) return;
    last_ = now;
    progress_.Turn();
}

std::string OyatuNamesText(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 10;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) text += "「" + FileNameForDisplay(names[i]) + "」";
    if (names.size() > kShown) text += "ほか" + std::to_string(names.size() - kShown) + "個";
    return text;
}
