// The progress window and the cancel report shared by the commands that work through many snacks.
#include "LongWork.h"

#include "hiyabo/store/Startup.h"

std::unique_ptr<Progress> BeginOyatuProgress(const std::string& text, int total) {
    ProgressRequest request;
    request.Caption = kAppTitle;
    request.Text = text;
    request.Total = total;
    request.Cancellable = true;
    return CurrentDialogs().BeginProgress(request);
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
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) text += "「" + names[i] + "」";
    if (names.size() > kShown) text += "ほか" + std::to_string(names.size() - kShown) + "個";
    return text;
}
