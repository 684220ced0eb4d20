// The About window. Places and sizes come from its twip layout at 15 twips per pixel.
#include "About.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "common/ProgramIcon.h"

namespace {

// Adding 7 before the division rounds non-negative twips to the nearest pixel: 474 becomes 481 /
// 15 = 32, where plain division would give 31.
constexpr int Px(int twips) { return (twips + 7) / 15; }

QLabel* AddLabel(QWidget* parent, const char* name, int x, int y, int w, int h, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(Px(x), Px(y), Px(w), Px(h));
    label->setAlignment(Qt::AlignCenter);
    // Plain text keeps characters such as < or & in a request's text from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(font);
    return label;
}

QFont Font(const QStringList& families, double points, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace

About::About(QWidget* owner) : QDialog(owner) {
    setObjectName("About");
    setWindowTitle("バージョン情報");
    // Fixed dialog border: title only, no minimise, maximise or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Px(5295), Px(2070));

    // Each control is created with the dialog as parent, so Qt deletes it along with the dialog
    // and the pointers own nothing.
    ImageIcon = new QLabel(this);
    ImageIcon->setObjectName("ImageIcon");
    ImageIcon->setGeometry(Px(240), Px(120), Px(480), Px(480));
    ImageIcon->setAlignment(Qt::AlignCenter);

    const QFont title = Font({"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPAGothic", "sans-serif"}, 14.25, true);
    const QFont arial = Font({"Arial", "Liberation Sans", "DejaVu Sans", "sans-serif"}, 10.5, false);
    LabelSoftname = AddLabel(this, "LabelSoftname", 474, 120, 4356, 360, title);
    LabelVersionInfo = AddLabel(this, "LabelVersionInfo", 480, 480, 4392, 252, arial);
    LabelCopyright = AddLabel(this, "LabelCopyright", 90, 810, 5115, 255, arial);
    LabelEMail = AddLabel(this, "LabelEMail", 786, 1056, 3732, 252, arial);

    CommandOK = new QPushButton("OK", this);
    CommandOK->setObjectName("CommandOK");
    CommandOK->setGeometry(Px(2046), Px(1560), Px(1200), Px(375));
    // The default button also answers the Enter key.
    CommandOK->setDefault(true);
    connect(CommandOK, &QPushButton::clicked, this, &About::CommandOK_Click);
}

// Only overwrites what the constructor built, so a later call replaces the earlier texts and icon.
void About::Form_Load(const AboutRequest& request) {
    LabelSoftname->setText(QString::fromStdString(request.Title));
    LabelVersionInfo->setText(QString::fromStdString(request.VersionText));
    LabelCopyright->setText(QString::fromStdString(request.Copyright));
    LabelEMail->setText(QString::fromStdString(request.EMail));
    // An empty name leaves a null icon, which sends the choice on to the owner's icon and then to
    // the application's.
    QIcon icon = request.IconName.empty() ? QIcon() : ProgramIcon(request.IconName);
    if (icon.isNull() && parentWidget()) icon = parentWidget()->windowIcon();
    if (icon.isNull()) icon = QApplication::windowIcon();
    // Qt may return a pixmap smaller than the label's 32 x 32 pixels; the label's centring then
    // places it.
    ImageIcon->setPixmap(icon.pixmap(ImageIcon->size()));
    setWindowIcon(icon);
    // Centres within the area left free by taskbars: the fixed 353 x 138 window starts 176 left of
    // and 69 above the centre. Without a screen the position stays unchanged.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void About::CommandOK_Click() { accept(); }
