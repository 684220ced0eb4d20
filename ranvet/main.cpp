// ranvet: checks the runtimes an installation needs and starts its next program when all are there.
#include <QApplication>

#include "CheckerApp.h"
#include "RuntimeCheckDialog.h"
#include "common/QtDialogs.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setWindowIcon(ranvet::RanvetIcon());
    QtDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    return ranvet::RunCheckerApp([](ranvet::CheckerApp& app) { return ranvet::ShowRuntimeCheckDialog(app); });
}
