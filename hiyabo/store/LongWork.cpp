// The progress window and the cancel report shared by the commands that work through many snacks.
#include "LongWork.h"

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

std::string OyatuNamesText(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 10;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) text += "「" + FileNameForDisplay(names[i]) + "」";
    if (names.size() > kShown) text += "ほか" + std::to_string(names.size() - kShown) + "個";
    return text;
}
