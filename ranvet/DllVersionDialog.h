// The file window (dialog 134): each file of one runtime with its path and version text.
#pragma once

#include <QDialog>

#include "RuntimeTable.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ranvet {

class DllVersionDialog : public QDialog {
    Q_OBJECT
public:
    DllVersionDialog(const RuntimeEntry& runtime, QWidget* parent = nullptr);

    QTreeWidget* ListDll() const { return listDll_; }
    QPushButton* CommandClose() const { return commandClose_; }

private:
    QLabel* labelDll_;
    QTreeWidget* listDll_;
    QPushButton* commandClose_;
};

}  // namespace ranvet
