// The options dialog. Not built yet: nothing is shown and the settings stay as they are.
#include "OptionsDialog.h"

bool ShowOptionsDialog(QWidget*, bool) { return false; }

bool OptionsDialogAvailable() { return false; }
