// The file window: one row per file of the chosen runtime.
#include "DllVersionDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "DialogUnits.h"
#include "RanvetStrings.h"

namespace ranvet {

// Builds a fixed-size window that lists the files of one runtime with their paths and versions.
// The constructor does all the work: it places the controls in dialog units, fills the rows, then
// divides the columns. The texts are copied into the rows, so the window keeps no reference to the
// runtime. The close button ends the dialog through accept.
DllVersionDialog::DllVersionDialog(const RuntimeEntry& runtime, QWidget* parent) : QDialog(parent) {
    const QFont font = DialogFont();
    setFont(font);
    setWindowTitle(kVersionCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(DialogRect(font, 0, 0, 299, 135).size());

    labelDll_ = new QLabel(this);  // bound to a text that stays empty
    labelDll_->setGeometry(DialogRect(font, 5, 5, 290, 15));
    listDll_ = MakeReportList(this, {QStringLiteral("DLL名"), QStringLiteral("ファイルのパス"),
                                     QStringLiteral("バージョン情報")});
    listDll_->setGeometry(DialogRect(font, 5, 20, 290, 90));
    commandClose_ = new QPushButton(QStringLiteral("閉じる"), this);
    commandClose_->setGeometry(DialogRect(font, 245, 115, 50, 14));
    commandClose_->setDefault(true);
    connect(commandClose_, &QPushButton::clicked, this, &QDialog::accept);

    for (const DllEntry& file : runtime.Files) {
        // Passing the list as parent appends the row and hands its ownership to the list.
        auto* row = new QTreeWidgetItem(listDll_);
        row->setText(0, QString::fromStdString(file.FileName));
        row->setText(1, file.FullPath.empty() ? QString(kNotInstalledText) : QString::fromStdString(file.FullPath));
        row->setText(2, QString::fromStdString(file.VersionText));
    }
    // Measured after the rows are in, since their number decides whether room is left for a scroll
    // bar.
    const int width = ListClientWidth(listDll_);
    listDll_->setColumnWidth(0, width / 4);
    listDll_->setColumnWidth(1, width / 2);
    // The last column takes the remainder, so rounding loses no pixel: 403 splits into 100, 201
    // and 102.
    listDll_->setColumnWidth(2, width - width / 4 - width / 2);
}

}  // namespace ranvet
