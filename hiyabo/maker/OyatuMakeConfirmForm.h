// The snack maker's confirmation: the title as it will be stored, the icon, the period and servings.
#pragma once

#include <QDialog>

#include <cstdint>

#include "common/Dialogs.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class OyatuMakeConfirmForm : public QDialog {
    Q_OBJECT

public:
    explicit OyatuMakeConfirmForm(QWidget* owner = nullptr);

    // Puts the composed texts and the icon (three times magnified) into the controls.
    void Fill(const OyatuMakeConfirmRequest& request);
    // Centres the window on `owner` (on the screen without one).
    void Place(QWidget* owner);

    // IDYES or IDNO; IDNO from loading on, so that the close box answers No.
    std::int16_t RetVal = IDNO;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* OyatuTitle = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* OyatuPicture = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LimitDateText = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* LimitNumberText = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* CommandYes = nullptr;
    QPushButton* CommandNo = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void CommandYes_Click();
    void CommandNo_Click();

private:
    QWidget* owner_ = nullptr;
};

// Shows the confirmation for `request` modally, centred on its owner; IDYES or IDNO (the close box answers No).
int RunOyatuMakeConfirmForm(const OyatuMakeConfirmRequest& request);
