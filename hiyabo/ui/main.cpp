// hiyabo: the PostPet snack fridge.
#include <QApplication>
#include <filesystem>
#include <memory>

#include "common/ProgramIcon.h"
#include "hiyabo/snacks/OyatuInfoForm.h"
#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/ui/OptionsDialog.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramInfo.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setWindowIcon(ProgramIcon("hiyabo"));
    HiyaboQtDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    const std::vector<std::string> arguments(argv + 1, argv + argc);

    platform::InstanceLock lock("hiyabo");
    if (!lock.TryLock()) {
        std::string message = SecondInstanceMessage(arguments);
        if (!message.empty()) ShowMessage(message, kAppTitle, MsgIcon::Exclamation);
        return 0;
    }

    LoadSettings();
    const std::string ownShortPath = OwnShortPath();
    const std::string programDir = platform::ProgramDirectory();
    std::error_code ec;
    const bool settingsFileExists = std::filesystem::exists(SettingsFilePath(), ec);
    if (NeedsSetupCheck(AppSettings, programDir, settingsFileExists))
        RunSetupCheck(AppSettings, programDir, settingsFileExists, ownShortPath,
                      [] { ShowOptionsDialog(nullptr, true); });

    auto form = std::make_unique<OyatuloadForm>();
    const std::string file = CommandLineFile(arguments);
    if (!file.empty()) {
        TakeInFile(form.get(), file);
        return 0;  // the command-line intake ends without showing the window or saving the settings
    }

    form->Form_Load();
    form->show();
    int result = app.exec();
    SaveSettings();  // only a normal close of the main window saves
    return result;
}
