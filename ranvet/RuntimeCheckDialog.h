// The checker's main window (dialog 1014): the runtimes with their state, and the buttons for help,
// download page, file details and OK.
#pragma once

#include <QDialog>

#include "CheckerApp.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ranvet {

class RuntimeCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit RuntimeCheckDialog(const CheckerApp& app, QWidget* parent = nullptr);

    // The start steps that speak to the user: the missing-runtime message and the OK button's text.
    // Called before the window shows.
    void OnInitDialog();

    QTreeWidget* ListRuntime() const { return listRuntime_; }
    QPushButton* CommandHelp() const { return commandHelp_; }
    QPushButton* CommandDownload() const { return commandDownload_; }
    QPushButton* CommandDetails() const { return commandDetails_; }
    QPushButton* CommandOK() const { return commandOK_; }

    void CommandHelp_Click();
    void CommandDownload_Click();
    void CommandDetails_Click();

private:
    int SelectedRow() const;

    const CheckerApp& app_;
    QLabel* labelInfo_;
    QTreeWidget* listRuntime_;
    QPushButton* commandHelp_;
    QPushButton* commandDownload_;
    QPushButton* commandDetails_;
    QPushButton* commandOK_;
};

// Shows the main window modally; true when it was closed with its OK button.
bool ShowRuntimeCheckDialog(CheckerApp& app);

// The program icon (a check mark on a box), used as large and small window icon.
QIcon RanvetIcon();

}  // namespace ranvet
