// hiyabo: the PostPet snack fridge.
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/CommandLineInfo.h"
#include "common/DateSerial.h"
#include "common/ProgramFont.h"
#include "common/ProgramIcon.h"
#include "common/QtTranslations.h"
#include "common/VersionInfo.h"
#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/Reminders.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/StartupScan.h"
#include "hiyabo/ui/HiyaboQtDialogs.h"
#include "hiyabo/ui/OptionsDialog.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/DesktopNotification.h"
#include "platform/HandOver.h"
#include "platform/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramInfo.h"

namespace {

const CommandLineInfo kCommandLine{"hiyabo", VersionText(kHiyaboVersion),
    "Usage: hiyabo [FILE]\n"
    "       hiyabo --check\n"
    "The PostPet snack fridge. Without FILE it opens the fridge window. With a snack (.pac) or an archive\n"
    "(.lzh, .zip, a self-extracting .exe) it takes the snacks of FILE into the fridge and ends.\n"
    "\n"
    "  --check    when reminders are switched on in the options, tell on the desktop which snacks on\n"
    "             PostPet's shelf spoil soon, without opening the window (run at login and once a day)\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Settings: hiyabo.ini beside the program when its folder can be written, otherwise\n"
    "$XDG_CONFIG_HOME/hiyabo/hiyabo.ini. The fridge's first folder: oyatuload beside the program, or\n"
    "$XDG_DATA_HOME/hiyabo/oyatuload. See hiyabo(1).\n"};

constexpr const char* kProgramName = "hiyabo";

// Starts this program again, on its own, with `arguments`: a notification's action of a check without a window.
void StartHiyabo(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    QProcess::startDetached(QString::fromStdString(platform::ProgramDirectory() + "/" + platform::ProgramName()), list);
}

// hiyabo --check: one reminder check, and the notification's answer waited for, without a window. A running
// hiyabo checks for itself, so the check leaves it to that one.
int RunReminderCheck(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    LoadSettings();
    LoadReminderChoices();
    if (!Reminders.Enabled) return 0;
    QCoreApplication app(argc, argv);  // its event loop runs the GLib main context that libnotify answers on
    // The login's check and the timer's may meet: one of them tells.
    platform::InstanceLock checking("hiyabo-check");
    if (!checking.TryLock()) return 0;
    {
        platform::InstanceLock lock(kProgramName);
        if (!lock.TryLock()) return 0;
    }
    const auto answered = [&app](const std::vector<std::string>& arguments) {
        StartHiyabo(arguments);
        app.quit();
    };
    const bool shown = RemindOfShelf(
        TodaySerial(), [&](const std::vector<std::string>& names) { answered(StoreCommandLine(names)); },
        [&] { answered({"--open"}); }, [&app] { app.quit(); });
    if (!shown) return 0;
    QTimer::singleShot(kReminderWaitSeconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    platform::CloseDesktopNotification();
    return 0;
}

// A request handed over by a later start (a notification's action) to the running window.
void TakeRequest(OyatuloadForm* form, const std::vector<std::string>& words) {
    const ReminderCommandLine request = ParseReminderCommandLine(words);
    switch (request.Command) {
    case ReminderCommand::Store: form->StoreRemindedOyatu(request.FileNames); break;
    case ReminderCommand::Open: form->ShowRaised(); break;
    case ReminderCommand::Check: form->RemindOfShelf(); break;
    case ReminderCommand::None: break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto answer = AnswerCommandLine(arguments, kCommandLine)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    const ReminderCommandLine reminder = ParseReminderCommandLine(arguments);
    if (reminder.Command == ReminderCommand::Check) return RunReminderCheck(argc, argv);
    // One heap for every thread: the start-up scans' threads read the lists into the heap the window keeps
    // them in, not into heaps of their own that stay mostly empty (a megabyte less with 10,000 snacks a list).
    mallopt(M_ARENA_MAX, 1);
    // fontconfig's configuration is read meanwhile, instead of at the window's first text.
    FontConfigWarmUp fontConfig;
    // The settings are read before Qt starts, so that the two snack folders can be read while it does; the
    // locale is the one QApplication would set, as the settings were read under it before.
    std::setlocale(LC_ALL, "");
    {
        platform::ProfileReadScope oneReading;  // the three read the one settings file
        LoadSettings();
        LoadListChoices();
        LoadReminderChoices();
    }
    const std::string file = reminder.Command == ReminderCommand::None ? CommandLineFile(arguments) : "";
    const std::string programDir = platform::ProgramDirectory();
    std::error_code ec;
    const bool settingsFileExists = std::filesystem::exists(SettingsFilePath(), ec);
    const bool needsSetupCheck = NeedsSetupCheck(AppSettings, programDir, settingsFileExists);
    // Not when the setup check may change the folders first, nor for a command-line intake, which shows no lists.
    std::unique_ptr<StartupScan> startupScan;
    if (!needsSetupCheck && file.empty())
        startupScan = std::make_unique<StartupScan>(AppSettings.CurrentRoomDir, AppSettings.PostPetOyatuDir);

    // The menu bar stays in the window, whose fixed size counts it; no desktop's global menu is looked for
    // (a D-Bus question at the start).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    fontConfig.Wait();
    UseWindowFont();
    LoadQtTranslations();
    // The icon is read at the first turn of the event loop: after the window is mapped, or in the first dialog.
    QTimer::singleShot(0, &app, [] { QApplication::setWindowIcon(ProgramIcon("hiyabo")); });
    HiyaboQtDialogs dialogs;
    SetCurrentDialogs(&dialogs);

    platform::InstanceLock lock(kProgramName);
    if (!lock.TryLock()) {
        // A notification's action goes to the running window.
        if (reminder.Command != ReminderCommand::None) {
            platform::HandOverToRunning(kProgramName, arguments);
            return 0;
        }
        std::string message = SecondInstanceMessage(arguments);
        if (!message.empty()) ShowMessage(message, kAppTitle, MsgIcon::Exclamation);
        return 0;
    }

    // Only the first instance may clear work files: another one's command could still be using them.
    // What it puts back was missing when the start-up scan read the folders: the window then reads them anew.
    if (!RecoverAtStartup().putBack.empty()) startupScan.reset();

    const std::string ownShortPath = OwnShortPath();
    if (needsSetupCheck)
        RunSetupCheck(AppSettings, programDir, settingsFileExists, ownShortPath,
                      [](const std::vector<PostPetInstall>& found) { ShowOptionsDialog(nullptr, true, found); });

    auto form = std::make_unique<OyatuloadForm>();
    if (!file.empty()) {
        TakeInFile(form.get(), file);
        return 0;  // the command-line intake ends without showing the window or saving the settings
    }

    form->Form_Load(startupScan.get());
    form->show();
    platform::HandOverServer handOver(kProgramName, [&form](const std::vector<std::string>& words) {
        TakeRequest(form.get(), words);
    });
    if (reminder.Command == ReminderCommand::Store)
        QTimer::singleShot(0, form.get(), [&form, names = reminder.FileNames] { form->StoreRemindedOyatu(names); });
    // Once the window is up, the memory the start freed (the scans' reading) goes back to the system.
    QTimer::singleShot(0, &app, [] { malloc_trim(0); });
    int result = app.exec();
    // The old files of an unpack are removed to the end, and what stays is said.
    FinishOldFileRemovals();
    ReportOldFileRemovals();
    SaveSettings();  // only a normal close of the main window saves
    SaveListChoices();
    SaveReminderChoices();
    return result;
}
