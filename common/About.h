// The About window, the same in hiyabo and Tavo: the program's icon, title, version, copyright and contact.
#pragma once

#include <QDialog>

#include "common/Dialogs.h"

class QLabel;
class QPushButton;

class About : public QDialog {
    Q_OBJECT

public:
    explicit About(QWidget* owner = nullptr);

    // Puts the request's texts and icon into the controls (the window's loading step).
    void Form_Load(const AboutRequest& request);

    QLabel* ImageIcon = nullptr;
    QLabel* LabelSoftname = nullptr;
    QLabel* LabelVersionInfo = nullptr;
    QLabel* LabelCopyright = nullptr;
    QLabel* LabelEMail = nullptr;
    QPushButton* CommandOK = nullptr;

private slots:
    void CommandOK_Click();
};
