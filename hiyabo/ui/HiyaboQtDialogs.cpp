/*
 * Passes each of the two snack window requests straight to its form function, returning the
 * confirmation's answer unchanged.
 */
#include "HiyaboQtDialogs.h"

#include "hiyabo/maker/OyatuMakeConfirmForm.h"
#include "hiyabo/snacks/OyatuInfoForm.h"

void HiyaboQtDialogs::ShowOyatuInfoWindow(const OyatuInfoRequest& request) { RunOyatuInfoForm(request); }

int HiyaboQtDialogs::ShowOyatuMakeConfirm(const OyatuMakeConfirmRequest& request) { return RunOyatuMakeConfirmForm(request); }
