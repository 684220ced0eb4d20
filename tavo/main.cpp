// tavo: the image-set editor.
#include <QApplication>

#include "TavoForm.h"
#include "TavoModule.h"
#include "common/QtDialogs.h"
#include "platform/InstanceLock.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QtDialogs dialogs;
    SetCurrentDialogs(&dialogs);

    platform::InstanceLock lock("tavo");
    if (!ClaimSingleInstance(lock)) return 0;

    TavoForm form;
    form.Form_Load();
    form.show();
    return app.exec();
}
