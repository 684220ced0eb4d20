// The long-text snack maker's input window: title text, period, servings, picture; "おやつ作製".
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class OyatuMakeImageForm;

class OyatuMakeForm : public QDialog {
    Q_OBJECT

public:
    // Load: also loads the picker, which draws the current image set's pictures once.
    explicit OyatuMakeForm(QWidget* owner = nullptr);

    // Both kept while the program runs: the last making's result (6 made and moved, 7 otherwise,
    // 0 before the first) and the chosen picture (1 .. 12, 0 = the template's icon).
    static inline std::int16_t RetVal = 0;
    static inline std::int16_t PictureNumber = 0;

    QLabel* Label2 = nullptr;
    QPlainTextEdit* OyatuText = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* LimitDateText = nullptr;
    QLabel* Label3 = nullptr;
    QCheckBox* UnlimitDateCheck = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* LimitNumberText = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* UnlimitNumberCheck = nullptr;
    QPushButton* CommandSelectImage = nullptr;
    QPushButton* CommandMakeOyatu = nullptr;
    QPushButton* CommandCancel = nullptr;
    OyatuMakeImageForm* ImageForm = nullptr;

private slots:
    void UnlimitDateCheck_Click();
    void UnlimitNumberCheck_Click();
    void CommandSelectImage_Click();
    void CommandMakeOyatu_Click();
    void CommandCancel_Click();
};

// "長文おやつつく～る": shows the maker modally over `owner` and returns its last RetVal
// (6 when a snack was made and moved into the fridge, so that the caller rebuilds the fridge list).
std::int16_t RunOyatuMakeForm(QWidget* owner);
