// tavo: the image-set editor.
#include <QApplication>
#include <cstdio>

#include "TavoForm.h"
#include "TavoModule.h"
#include "common/CommandLineInfo.h"
#include "common/QtDialogs.h"
#include "common/QtTranslations.h"
#include "common/VersionInfo.h"
#include "platform/InstanceLock.h"

// Answers --help or --version on stdout before any Qt object exists, so those calls need no
// display. Otherwise the dialogs are installed ahead of the instance test, whose refusal already
// shows a message box, and the form runs until the event loop ends.
int main(int argc, char** argv) {
    const CommandLineInfo info{"tavo", VersionText(kTavoVersion),
        "Usage: tavo\n"
        "The image-set editor: makes the image sets (.opf) of the snack icons for hiyabo's long-letter snacks,\n"
        "and exports their pictures as bitmaps.\n"
        "\n"
        "  --help     show this help and end\n"
        "  --version  show the version and end\n"
        "\n"
        "See tavo(1).\n"};
    if (const auto answer = AnswerCommandLine({argv + 1, argv + argc}, info)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    LoadQtTranslations();
    QtDialogs dialogs;
    SetCurrentDialogs(&dialogs);

    // Declared before the form and kept as a local of main, so it outlives both the form and the
    // event loop. A refused start still ends with code 0.
    platform::InstanceLock lock("tavo");
    if (!ClaimSingleInstance(lock)) return 0;

    TavoForm form;
    form.Form_Load();
    form.show();
    return app.exec();
}
