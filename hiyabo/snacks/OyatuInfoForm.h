// The snack information window, and the dialog seam of hiyabo that opens it.
#pragma once

#include <QDialog>

#include "common/Dialogs.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class OyatuInfoForm : public QDialog {
    Q_OBJECT

public:
    explicit OyatuInfoForm(QWidget* owner = nullptr);

    // Puts the composed texts and the icon into the controls.
    void Fill(const OyatuInfoRequest& request);
    // Centres the window on `owner`, or on the screen without one.
    void Place(QWidget* owner);

    QLabel* OyatuPicture = nullptr;
    QLabel* OyatuFileLabel = nullptr;
    QPlainTextEdit* OyatuNameText = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* StatusInfoLabel = nullptr;
    QLabel* StoreDateCaptionLabel = nullptr;
    QLabel* StoreDateLabel = nullptr;
    QLabel* NumbersLeftCaptionLabel = nullptr;
    QLabel* NumbersLeftLabel = nullptr;
    QLabel* InfoTextLabel = nullptr;
    QPushButton* CommandOK = nullptr;
    QCheckBox* CheckSkipRest = nullptr;  // 「以降は表示しない」, shown while more snacks of an intake follow

private slots:
    void CommandOK_Click();
};

// Shows the information window for `request` modally, centred as it asks; hands the 「以降は表示しない」 tick
// back through the request.
void RunOyatuInfoForm(const OyatuInfoRequest& request);
