// The PostPet monitor: recognising a running PostPet, the shelf controls it holds, its tick, starting PostPet.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WindowList.h"

// True while PostPet runs. The commands that work through several shelf snacks stop once it is set.
extern bool PostPetRunning;

// The controls of the main window that touch the shelf, by object name. The monitor disables them while
// PostPet runs; the shelf list itself and the fridge side are never switched.
inline constexpr std::array<std::string_view, 7> kShelfControlNames = {
    "CommandDiscardShelf", "CommandOutRef",  "CommandOutShelf", "CommandInfoShelf",
    "mnuDeleteAllShelf",   "mnuUnpackShelf", "mnuPackShelf",
};

inline constexpr const char* kPostPetAtStartupMessage = "ポストペットが起動しているため\r\n戸棚の操作を無効にします";
inline constexpr const char* kPostPetStartedMessage = "ポストペットの起動を検知しました\r\n戸棚の操作を無効にします";
inline constexpr const char* kPostPetEndedMessage = "ポストペットの終了を検知しました\r\n戸棚の操作を有効にします";
inline constexpr const char* kPostPetLaunchFailedMessage = "ポストペットを起動できませんでした";

// True for a PostPet program file name, "postpet*.exe" in any letter case (Wine shows it as WM_CLASS).
bool IsPostPetProgramName(std::string_view name);

// True for PostPet's main window: class "TMainWnd" with "PostPet（" in the first 255 bytes (Shift-JIS)
// of its title, or, as PostPet shows itself under Wine, a WM_CLASS of the form postpet*.exe.
// Class names compare without regard to letter case.
bool IsPostPetWindow(const platform::TopLevelWindow& window);

// True when PostPet's main window is on the desktop. When the window list cannot be read this time,
// the answer is the last known state, PostPetRunning.
bool IsPostPetRunning();
// The same for a window list already read.
bool IsPostPetAmong(const platform::WindowList& windows);

// Switches the seven shelf controls: true enables, false disables.
using ShelfSwitch = std::function<void(bool enabled)>;

// The start-up check: PostPetRunning := IsPostPetRunning(), or what `windowsReadAhead` (a list read
// moments before, while the program started) shows; when PostPet runs, the user is told and then the shelf
// controls are disabled.
void CheckPostPetAtStartup(const ShelfSwitch& switchShelf,
                           std::optional<platform::WindowList> windowsReadAhead = std::nullopt);

// One tick of the monitor. A change of state sets PostPetRunning, switches the shelf controls and is
// reported once. A tick that arrives while the monitor's own message is open does nothing.
void PostPetMonitorTick(const ShelfSwitch& switchShelf);

// Starts the PostPet program without arguments and without waiting. A program that cannot be started is
// reported with its path; returns whether it started.
bool LaunchPostPet(const std::string& postPetExe);
