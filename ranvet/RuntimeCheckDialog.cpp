// The main window: fills the list from the table and wires its buttons to the checker's operations.
#include "RuntimeCheckDialog.h"

#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>

#include "DialogUnits.h"
#include "DllVersionDialog.h"
#include "RanvetStrings.h"
#include "ShellOpen.h"
#include "common/Dialogs.h"
#include "platform/ProgramInfo.h"

namespace ranvet {

// Draws the window icon, builds the main window from the runtime table and runs it. The
// constructor adds one row per table entry in table order, and the button handlers rely on that
// order to turn the selected row back into a table index. OnInitDialog has to run between
// construction and exec, because it relabels the OK button and reports missing runtimes. With an
// empty table the window keeps its main caption and its Help button.
QIcon RanvetIcon() {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined contents, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Shapes are laid out on a 16-unit grid. At size 32 a unit is 2 pixels, so the box starts
        // at 3 and is 26 wide.
        const qreal unit = size / 16.0;
        painter.setPen(QPen(QColor(40, 60, 120), unit));
        painter.setBrush(QColor(230, 236, 250));
        painter.drawRect(QRectF(1.5 * unit, 1.5 * unit, 13 * unit, 13 * unit));
        painter.setPen(QPen(QColor(20, 140, 40), 2.2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(4 * unit, 8.5 * unit), QPointF(7 * unit, 11.5 * unit),
                                        QPointF(12 * unit, 4.5 * unit)}));
        icon.addPixmap(pixmap);
    }
    return icon;
}

RuntimeCheckDialog::RuntimeCheckDialog(const CheckerApp& app, QWidget* parent) : QDialog(parent), app_(app) {
    const QFont font = DialogFont();
    setFont(font);
    setWindowTitle(kMainCaption);
    setWindowIcon(RanvetIcon());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(DialogRect(font, 0, 0, 255, 139).size());

    labelInfo_ = new QLabel(QStringLiteral("ランタイムライブラリ情報"), this);
    labelInfo_->setGeometry(DialogRect(font, 5, 5, 105, 10));
    listRuntime_ = MakeReportList(this, {QStringLiteral("ランタイム名"), QStringLiteral("状態")});
    listRuntime_->setGeometry(DialogRect(font, 5, 20, 245, 95));
    commandHelp_ = new QPushButton(QStringLiteral("ヘルプ"), this);
    commandHelp_->setGeometry(DialogRect(font, 5, 120, 50, 15));
    commandDownload_ = new QPushButton(QStringLiteral("ダウンロード"), this);
    commandDownload_->setGeometry(DialogRect(font, 90, 120, 50, 15));
    commandDetails_ = new QPushButton(QStringLiteral("詳細情報"), this);
    commandDetails_->setGeometry(DialogRect(font, 145, 120, 50, 15));
    commandOK_ = new QPushButton(QStringLiteral("OK"), this);
    commandOK_->setGeometry(DialogRect(font, 200, 120, 50, 15));
    commandOK_->setDefault(true);

    // Rows must stay in table order: SelectedRow's result is used directly as an index into
    // Entries.
    for (const RuntimeEntry& runtime : app_.Table.Entries) {
        auto* row = new QTreeWidgetItem(listRuntime_);
        row->setText(0, QString::fromStdString(runtime.DisplayName));
        row->setText(1, runtime.AllPresent ? kInstalledText : kNotInstalledText);
    }
    // A filled table turns the window into the check window. Only the Help button is hidden; the
    // help key below still works.
    if (!app_.Table.Entries.empty()) {
        commandHelp_->hide();
        setWindowTitle(kCheckCaption);
    }
    const int width = ListClientWidth(listRuntime_);
    listRuntime_->setColumnWidth(0, width * 65 / 100);
    // The second column takes the remainder, so rounding loses no pixel: a width of 333 gives 216
    // and 117.
    listRuntime_->setColumnWidth(1, width - width * 65 / 100);

    connect(commandHelp_, &QPushButton::clicked, this, &RuntimeCheckDialog::CommandHelp_Click);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &RuntimeCheckDialog::CommandHelp_Click);
    connect(commandDownload_, &QPushButton::clicked, this, &RuntimeCheckDialog::CommandDownload_Click);
    connect(commandDetails_, &QPushButton::clicked, this, &RuntimeCheckDialog::CommandDetails_Click);
    connect(commandOK_, &QPushButton::clicked, this, &QDialog::accept);
}

// Picks the OK button's text from the whole table's AllPresent flag, not from single rows; an
// empty table leaves it as "OK".
void RuntimeCheckDialog::OnInitDialog() {
    if (app_.Table.Entries.empty()) return;
    if (app_.Table.AllPresent) {
        commandOK_->setText(kContinueText);
        return;
    }
    const std::string appName = ReadIniText(app_.IniPath, kIniSection, "AppName", kDefaultAppName);
    ShowMessage(appName + kMissingRuntimeText, MessageCaption());
    // Only the label changes. The button still accepts the dialog, so ShowRuntimeCheckDialog
    // returns true for quit as well as for continue.
    commandOK_->setText(kQuitText);
}

// Gives the zero-based row, or -1 without a selection, which callers must rule out before
// indexing.
int RuntimeCheckDialog::SelectedRow() const {
    const auto selected = listRuntime_->selectedItems();
    return selected.isEmpty() ? -1 : listRuntime_->indexOfTopLevelItem(selected.first());
}

void RuntimeCheckDialog::CommandHelp_Click() { ShellOpen(platform::ProgramDirectory() + "/ranvet.html"); }

void RuntimeCheckDialog::CommandDownload_Click() {
    const int row = SelectedRow();
    if (row < 0) {
        ShowSelectMessage(kStringSelectDownload);
        return;
    }
    const std::string address = DownloadAddress(app_, row);
    // An empty address opens nothing and shows no message.
    if (!address.empty()) OpenDownloadPage(address);
}

void RuntimeCheckDialog::CommandDetails_Click() {
    const int row = SelectedRow();
    if (row < 0) {
        ShowSelectMessage(kStringSelectDetails);
        return;
    }
    // The cast relies on the check above, as -1 would become a huge index.
    DllVersionDialog details(app_.Table.Entries[static_cast<std::size_t>(row)], this);
    details.exec();
}

// True only when the window ends through its OK button; closing it by the title bar or Escape
// rejects it and gives false.
bool ShowRuntimeCheckDialog(CheckerApp& app) {
    RuntimeCheckDialog dialog(app);
    dialog.OnInitDialog();
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ranvet
