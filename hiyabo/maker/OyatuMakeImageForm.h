// The snack image picker: the twelve pictures of the current image set as buttons, the chosen one
// shown beside them, the choice handed back in SelectedPicture.
#pragma once

#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

inline constexpr const char* kSelectPictureMessage = "画像を選択してください";

// What the picker says when the image set `imageSet` holds only `pictures` of the twelve pictures
// (0 when it is missing or unreadable): which file, what is wrong, that blank buttons cannot be chosen.
std::string ImageSetShortageMessage(const std::string& imageSet, int pictures);
// What the maker says when the picture `chosen` of an earlier opening is missing from the image set
// `imageSet` and picture `replacement` (0 = the template's own) is used instead.
std::string PictureReplacedMessage(const std::string& imageSet, int chosen, int replacement);

class OyatuMakeImageForm : public QDialog {
    Q_OBJECT

public:
    // Load: draws the twelve pictures of `imageSet` twice magnified, once for the window's life.
    // Pictures the set does not hold (a missing set, fewer than twelve pairs) stay blank, disabled
    // buttons, and the first showing says so.
    OyatuMakeImageForm(QWidget* owner, const std::string& imageSet);

    // 0 = no picture chosen, 1 .. 12 = picture n. Kept while the program runs.
    static inline std::int16_t SelectedPicture = 0;

    QLabel* Label1 = nullptr;
    QLabel* ImageSelected = nullptr;
    QFrame* FrameIcons = nullptr;
    std::array<QPushButton*, 12> ImageSelectCommand{};
    QPushButton* CommandOK = nullptr;
    QPushButton* CommandCancel = nullptr;
    QLabel* DummyPicture = nullptr;

    // The picture drawn for button i (null when the set has none there).
    const QImage& ButtonPicture(int i) const { return pictures_[static_cast<std::size_t>(i)]; }
    // Whether the set holds picture n (1 .. 12); the first picture it holds, 0 when none.
    bool HoldsPicture(int n) const { return n >= 1 && n <= 12 && !ButtonPicture(n - 1).isNull(); }
    std::int16_t FirstPicture() const;

protected:
    void showEvent(QShowEvent* event) override;  // Activate

private slots:
    void ImageSelectCommand_Click(int index);
    void CommandOK_Click();
    void CommandCancel_Click();

private:
    void ShowSelected(const QImage& picture);

    std::array<QImage, 12> pictures_;
    std::string imageSet_;
    int pictureCount_ = 0;
    bool shortageShown_ = false;
};
