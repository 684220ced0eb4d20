// hiyabo's dialog seam: Qt's dialogs plus the snack information window and the maker's confirmation.
#pragma once

#include "common/QtDialogs.h"

class HiyaboQtDialogs : public QtDialogs {
public:
    void ShowOyatuInfoWindow(const OyatuInfoRequest& request) override;
    int ShowOyatuMakeConfirm(const OyatuMakeConfirmRequest& request) override;
};
