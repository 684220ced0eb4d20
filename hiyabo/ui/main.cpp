// hiyabo: the PostPet snack fridge.
#include <QApplication>
#include <QTimer>
#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/CommandLineInfo.h"
#include "common/ProgramFont.h"
#include "common/ProgramIcon.h"
#include "common/QtTranslations.h"
#include "common/VersionInfo.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/StartupScan.h"
#include "hiyabo/ui/HiyaboQtDialogs.h"
#include "hiyabo/ui/OptionsDialog.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramInfo.h"

namespace {

const CommandLineInfo kCommandLine{"hiyabo", VersionText(kHiyaboVersion),
    "Usage: hiyabo [FILE]\n"
    "The PostPet snack fridge. Without FILE it opens the fridge window. With a snack (.pac) or an archive\n"
    "(.lzh, .zip, a self-extracting .exe) it takes the snacks of FILE into the fridge and ends.\n"
    "\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Settings: hiyabo.ini beside the program when its folder can be written, otherwise\n"
    "$XDG_CONFIG_HOME/hiyabo/hiyabo.ini. The fridge's first folder: oyatuload beside the program, or\n"
    "$XDG_DATA_HOME/hiyabo/oyatuload. See hiyabo(1).\n"};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto answer = AnswerCommandLine(arguments, kCommandLine)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    // One heap for every thread: the start-up scans' threads read the lists into the heap the window keeps
    // them in, not into heaps of their own that stay mostly empty (a megabyte less with 10,000 snacks a list).
    mallopt(M_ARENA_MAX, 1);
    // fontconfig's configuration is read meanwhile, instead of at the window's first text.
    FontConfigWarmUp fontConfig;
    // The settings are read before Qt starts, so that the two snack folders can be read while it does; the
    // locale is the one QApplication would set, as the settings were read under it before.
    std::setlocale(LC_ALL, "");
    LoadSettings();
    LoadListChoices();
    const std::string programDir = platform::ProgramDirectory();
    std::error_code ec;
    const bool settingsFileExists = std::filesystem::exists(SettingsFilePath(), ec);
    const bool needsSetupCheck = NeedsSetupCheck(AppSettings, programDir, settingsFileExists);
    // Not when the setup check may change the folders first, nor for a command-line intake, which shows no lists.
    std::unique_ptr<StartupScan> startupScan;
    // The archiver libraries are loaded there too; the load asks them for the menu flags.
    if (!needsSetupCheck && CommandLineFile(arguments).empty())
        startupScan = std::make_unique<StartupScan>(AppSettings.CurrentRoomDir, AppSettings.PostPetOyatuDir,
                                                    [] { GetArchiverFlags(); });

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

    platform::InstanceLock lock("hiyabo");
    if (!lock.TryLock()) {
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
    const std::string file = CommandLineFile(arguments);
    if (!file.empty()) {
        TakeInFile(form.get(), file);
        return 0;  // the command-line intake ends without showing the window or saving the settings
    }

    form->Form_Load(startupScan.get());
    form->show();
    // Once the window is up, the memory the start freed (the scans' reading) goes back to the system.
    QTimer::singleShot(0, &app, [] { malloc_trim(0); });
    int result = app.exec();
    // The old files of an unpack are removed to the end, and what stays is said.
    FinishOldFileRemovals();
    ReportOldFileRemovals();
    SaveSettings();  // only a normal close of the main window saves
    SaveListChoices();
    return result;
}
