// The options dialog "オプション": PostPet's folder, the fridge folder, copy and intake options, image set.
#pragma once

class QWidget;

// Shows the options dialog modally; `hideCancel` for the setup check of a first start.
// Returns true when the user confirmed it (the settings are then saved).
bool ShowOptionsDialog(QWidget* owner, bool hideCancel);

// True once the dialog is built; until then its menu entry stays disabled.
bool OptionsDialogAvailable();
