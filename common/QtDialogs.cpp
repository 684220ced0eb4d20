// The Qt side of the dialog seam: message boxes, file and folder dialogs, the About window, progress.
#include "QtDialogs.h"

#include "common/About.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>

#include <algorithm>

int QtDialogs::MessageBox(const MessageRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(request.caption));
    QString text = QString::fromStdString(request.text);
    text.replace("\r\n", "\n");
    box.setTextFormat(Qt::PlainText);  // file names and titles are shown as written, never as markup
    box.setText(text);
    switch (request.icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    switch (request.buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return IDOK;
        case MsgButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
        case MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    return IDOK;
}

std::string QtDialogs::BrowseForFolder(const FolderRequest& request) {
    // Qt's chooser offers only local folders and browses from the file system's top, so the flags
    // "file-system folders only" and the desktop root need nothing more.
    QString chosen = QFileDialog::getExistingDirectory(static_cast<QWidget*>(request.Owner),
                                                       QString::fromStdString(request.Title),
                                                       QString::fromStdString(request.InitialFolder),
                                                       QFileDialog::ShowDirsOnly);
    return chosen.toStdString();
}

std::string QtDialogs::ChooseFile(const FileDialogRequest& request) {
    // The Qt dialog itself, so that neither an overwrite prompt nor a default extension is added.
    QFileDialog dialog(static_cast<QWidget*>(request.Owner), QString::fromStdString(request.Title));
    QString initial = QString::fromStdString(request.InitialDirectory);
    dialog.setDirectory(initial == "." ? QDir::currentPath() : initial);
    QString filter = QString::fromStdString(request.FilterDescription);
    if (!request.FilterPattern.empty()) filter += " (" + QString::fromStdString(request.FilterPattern) + ")";
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    if (request.Kind == FileDialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted) return "";
    QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : QDir::toNativeSeparators(files.first()).toStdString();
}

void QtDialogs::ShowAbout(const AboutRequest& request) {
    About about(static_cast<QWidget*>(request.Owner));
    about.Form_Load(request);
    about.exec();
}

void QtDialogs::ShowModalWindow(void* window) {
    if (window) static_cast<QDialog*>(window)->exec();
}

namespace {

// A QProgressDialog that appears once the work has run half a second; each step lets the event loop
// repaint the windows (and run the monitor's timer), so the program never looks hung.
class QtProgress : public Progress {
public:
    explicit QtProgress(const ProgressRequest& request)
        : dialog_(QString::fromStdString(request.Text), QString(), 0,
                  request.Total > 0 ? request.Total : 0,
                  request.Owner ? static_cast<QWidget*>(request.Owner) : QApplication::activeWindow()),
          text_(QString::fromStdString(request.Text)) {
        if (request.Total > 0) {
            // How many of how many, rather than a percentage.
            auto* bar = new QProgressBar(&dialog_);
            bar->setFormat(QStringLiteral("%v / %m"));
            dialog_.setBar(bar);
            dialog_.setRange(0, request.Total);
        }
        dialog_.setWindowTitle(QString::fromStdString(request.Caption));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(500);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        if (request.Cancellable) {
            cancel_ = new QPushButton(QStringLiteral("キャンセル"), &dialog_);
            dialog_.setCancelButton(cancel_);
        } else {
            dialog_.setCancelButton(nullptr);
        }
        dialog_.setValue(0);
    }
    void EndCancel() override {
        // Greyed out rather than removed, so that the window keeps its size.
        if (cancel_) cancel_->setEnabled(false);
    }
    bool Step(std::int32_t done, const std::string& text) override {
        if (!text.empty()) dialog_.setLabelText(text_ + "\n" + QString::fromStdString(text));
        dialog_.setValue(dialog_.maximum() > 0 ? std::min(done, dialog_.maximum()) : 0);
        // Until the window shows (and blocks the windows behind it), only painting and timers run: a click
        // in that first half second must not start a second command inside this one.
        QApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                        : QEventLoop::ExcludeUserInputEvents);
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
    QString text_;
    QPushButton* cancel_ = nullptr;  // owned by the dialog
};

}  // namespace

std::unique_ptr<Progress> QtDialogs::BeginProgress(const ProgressRequest& request) {
    return std::make_unique<QtProgress>(request);
}
