// The options dialog "オプション": PostPet's folder, the fridge folder, copy and intake options, image set.
#pragma once

#include <QDialog>
#include <vector>

#include "hiyabo/store/Options.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class OyatuOptionForm : public QDialog {
    Q_OBJECT

public:
    explicit OyatuOptionForm(QWidget* parent = nullptr);

    // Shows the settings' folders and options, lists the image sets of the program directory and offers the
    // PostPets `found` by a first start (their row is shown only when there are some).
    void Form_Load(const std::vector<PostPetInstall>& found = {});
    // What the user has entered and chosen so far.
    OptionsFormState FormState() const;

    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* PostPetDirText = nullptr;
    QPushButton* CommandPostPetDirBrouse = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* FoundPostPetCombo = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* OyatuDirText = nullptr;
    QPushButton* CommandOyatuDirBrouse = nullptr;
    QGroupBox* Frame2 = nullptr;
    QCheckBox* CheckCopyFromRef = nullptr;
    QCheckBox* CheckCopyFromShelf = nullptr;
    QCheckBox* CheckAutoExtractOyatu = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* OpfFileList = nullptr;
    QGroupBox* Frame4 = nullptr;  // the desktop reminders
    QCheckBox* CheckRemindSpoiling = nullptr;
    QPushButton* CommandOK = nullptr;
    QPushButton* CommandCancel = nullptr;

public slots:
    void CommandOK_Click();
    void CommandCancel_Click();
    void CommandPostPetDirBrouse_Click();
    void CommandOyatuDirBrouse_Click();
    void FoundPostPetCombo_Activated(int index);
    void PostPetDirText_Edited();

private:
    // Makes room for the row of found PostPets below PostPetDirText.
    void ShowFoundPostPetRow();

    std::vector<OpfFileEntry> opfFiles_;        // entry i of OpfFileList
    std::vector<PostPetInstall> foundPostPets_;  // entry i of FoundPostPetCombo
};

// Shows the options dialog modally; `hideCancel` for the setup check, which passes the PostPets a first start
// `found`. Returns true when the user confirmed it (the settings are then saved).
bool ShowOptionsDialog(QWidget* owner, bool hideCancel, const std::vector<PostPetInstall>& found = {});

// True once the dialog is built; until then its menu entry stays disabled.
bool OptionsDialogAvailable();
