// PostPet detection over the window list, the monitor's tick and the start of PostPet.
#include "PostPetMonitor.h"

#include <algorithm>
#include <cctype>

#include "Startup.h"
#include "common/Dialogs.h"
#include "platform/Cp932.h"
#include "platform/Process.h"

bool PostPetRunning = false;

namespace {

// True while the monitor's own message box is open: ticks delivered by its message loop stay silent.
bool g_reporting = false;

// A title is read as Windows reads it into a 256-byte buffer: at most 255 Shift-JIS bytes.
constexpr std::size_t kTitleBytes = 255;

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}


bool TitleNamesPostPet(const std::string& title) {
    std::string shown = platform::FromCp932(platform::CutCp932(platform::ToCp932(title), kTitleBytes).bytes);
    return shown.find("PostPet（") != std::string::npos;
}

void Report(const char* text) {
    g_reporting = true;
    ShowMessage(text, kAppTitle, MsgIcon::Exclamation, MsgButtons::Ok);
    g_reporting = false;
}

}  // namespace

bool IsPostPetProgramName(std::string_view name) {
    std::string lower = Lower(name);
    return lower.size() >= 11 && lower.starts_with("postpet") && lower.ends_with(".exe");
}

bool IsPostPetWindow(const platform::TopLevelWindow& window) {
    if (IsPostPetProgramName(window.instanceName) || IsPostPetProgramName(window.className)) return true;
    bool mainWindowClass = Lower(window.className) == "tmainwnd" || Lower(window.instanceName) == "tmainwnd";
    return mainWindowClass && TitleNamesPostPet(window.title);
}

bool IsPostPetAmong(const platform::WindowList& windows) {
    return std::any_of(windows.begin(), windows.end(), IsPostPetWindow);
}

bool IsPostPetRunning() {
    std::optional<platform::WindowList> windows = platform::ListTopLevelWindows();
    return windows ? IsPostPetAmong(*windows) : PostPetRunning;
}

void CheckPostPetAtStartup(const ShelfSwitch& switchShelf, std::optional<platform::WindowList> windowsReadAhead) {
    PostPetRunning = windowsReadAhead ? IsPostPetAmong(*windowsReadAhead) : IsPostPetRunning();
    if (!PostPetRunning) return;
    Report(kPostPetAtStartupMessage);
    switchShelf(false);
}

void PostPetMonitorTick(const ShelfSwitch& switchShelf) {
    if (g_reporting) return;
    bool state = IsPostPetRunning();
    if (state == PostPetRunning) return;
    // The flag and the controls change before the message: the shelf is protected from the moment
    // PostPet is seen, not from the moment the user closes the message.
    PostPetRunning = state;
    switchShelf(!state);
    Report(state ? kPostPetStartedMessage : kPostPetEndedMessage);
}

bool LaunchPostPet(const std::string& postPetExe) {
    if (!postPetExe.empty() && platform::StartProgram(postPetExe, {}, "", true)) return true;
    ShowMessage(std::string(kPostPetLaunchFailedMessage) + "\r\n" + postPetExe, kAppTitle, MsgIcon::Exclamation,
                MsgButtons::Ok);
    return false;
}
