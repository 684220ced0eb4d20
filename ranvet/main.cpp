// ranvet: checks the runtimes an installation needs and starts its next program when all are there.
#include <QApplication>
#include <cstdio>

#include "CheckerApp.h"
#include "RuntimeCheckDialog.h"
#include "common/CommandLineInfo.h"
#include "common/QtDialogs.h"
#include "common/QtTranslations.h"

// Runs the checker as one pass: command line first, then Qt set-up, then the checker itself, whose
// result becomes the exit code. An option that AnswerCommandLine answers ends the program before
// QApplication exists, so that path needs no display.
int main(int argc, char** argv) {
    const CommandLineInfo info{"ranvet", "",
        "Usage: ranvet\n"
        "The runtime checker of an installation: reads ranvet.INI in the current folder, shows whether the\n"
        "libraries it lists are there, and starts the installation's next program when they all are.\n"
        "\n"
        "  --help     show this help and end\n"
        "  --version  show the version and end\n"
        "\n"
        "See ranvet(1).\n"};
    if (const auto answer = AnswerCommandLine({argv + 1, argv + argc}, info)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    LoadQtTranslations();
    // The icon is built only now because Qt's GUI classes need the application object first.
    application.setWindowIcon(ranvet::RanvetIcon());
    QtDialogs dialogs;
    // `dialogs` is a local of main, so the registered pointer stays valid for the whole run of
    // RunCheckerApp.
    SetCurrentDialogs(&dialogs);
    return ranvet::RunCheckerApp([](ranvet::CheckerApp& app) { return ranvet::ShowRuntimeCheckDialog(app); });
}
