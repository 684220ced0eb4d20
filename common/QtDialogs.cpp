// The Qt side of the dialog seam: message boxes, file and folder dialogs, the About window, progress.
#include "QtDialogs.h"

#include "common/About.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <algorithm>

QWidget* TopmostWindow(QWidget* preferred) {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (preferred) return preferred;
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Right after a modal box closes no window is active yet: the main window still owns what comes next.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible()) return window;
    return nullptr;
}

int QtDialogs::MessageBox(const MessageRequest& request) {
    QMessageBox box(TopmostWindow());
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
    QString chosen = QFileDialog::getExistingDirectory(TopmostWindow(static_cast<QWidget*>(request.Owner)),
                                                       QString::fromStdString(request.Title),
                                                       QString::fromStdString(request.InitialFolder),
                                                       QFileDialog::ShowDirsOnly);
    return chosen.toStdString();
}

std::string QtDialogs::ChooseFile(const FileDialogRequest& request) {
    // The Qt dialog itself, so that neither an overwrite prompt nor a default extension is added.
    QFileDialog dialog(TopmostWindow(static_cast<QWidget*>(request.Owner)), QString::fromStdString(request.Title));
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
    About about(TopmostWindow(static_cast<QWidget*>(request.Owner)));
    about.Form_Load(request);
    about.exec();
}

void QtDialogs::ShowModalWindow(void* window) {
    if (window) static_cast<QDialog*>(window)->exec();
}

namespace {

// The progress window of long work. It shows only from a Step() once the work has run half a second, never
// on a timer of its own, so it cannot come up over a window that waits for the user while the work waits on
// it. Keys never press キャンセル (it takes no focus and is no default button); Escape and the close box
// cancel only while cancelling is offered, and a cancelled or closed window stays hidden.
class ProgressWindow : public QDialog {
public:
    ProgressWindow(const ProgressRequest& request, QWidget* owner) : QDialog(owner), text_(QString::fromStdString(request.Text)) {
        setObjectName("OyatuProgress");
        setWindowTitle(QString::fromStdString(request.Caption));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        // Blocks every window of the program while it shows; the windows it opens are owned by it.
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(text_, this);
        label_->setObjectName("ProgressText");
        label_->setTextFormat(Qt::PlainText);  // snack names are shown as written, never as markup
        label_->setMinimumWidth(320);
        layout->addWidget(label_);
        bar_ = new QProgressBar(this);
        bar_->setObjectName("ProgressBar");
        if (request.Total > 0) {
            bar_->setRange(0, request.Total);
            bar_->setFormat(QStringLiteral("%v / %m"));  // how many of how many, rather than a percentage
        } else {
            bar_->setRange(0, 0);
        }
        bar_->setValue(0);
        layout->addWidget(bar_);
        if (request.Cancellable) {
            cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
            cancel_->setObjectName("ProgressCancel");
            cancel_->setAutoDefault(false);
            cancel_->setDefault(false);
            cancel_->setFocusPolicy(Qt::NoFocus);
            cancel_->installEventFilter(this);  // only a click presses it
            connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
            auto* row = new QHBoxLayout;
            row->addStretch();
            row->addWidget(cancel_);
            layout->addLayout(row);
        }
        cancellable_ = request.Cancellable;
    }

    bool Cancelled() const { return cancelled_; }
    bool Closed() const { return closed_; }
    void EndCancel() {
        cancellable_ = false;
        // Greyed out rather than removed, so that the window keeps its size.
        if (cancel_) cancel_->setEnabled(false);
    }
    void SetStep(std::int32_t done, const QString& text) {
        if (!text.isEmpty()) label_->setText(text_ + "\n" + text);
        if (bar_->maximum() > 0) bar_->setValue(std::min(done, bar_->maximum()));
    }
    // Shows the window once, unless it was cancelled or closed or a window waiting for the user is on top.
    void ShowIfDue(bool due) {
        if (isVisible() || cancelled_ || closed_ || !due) return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) return;
        adjustSize();
        show();
    }
    void Close() {
        closed_ = true;
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == cancel_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) return true;
        return QDialog::eventFilter(watched, event);
    }
    void reject() override {
        if (cancellable_) Cancel();  // Escape; after the last safe point it does nothing
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (cancellable_) Cancel();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Enter and Return must not reach QDialog, which would press a button or accept the window.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
        QDialog::keyPressEvent(event);
    }

private:
    void Cancel() {
        cancelled_ = true;
        hide();
    }

    QString text_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;  // owned by the window
    bool cancellable_ = false;
    bool cancelled_ = false;
    bool closed_ = false;
};

// One piece of long work's window. Each step lets the event loop repaint the windows (and run the
// monitor's timer), so the program never looks hung; the main window refuses every other command meanwhile.
class QtProgress : public Progress {
public:
    explicit QtProgress(const ProgressRequest& request)
        : window_(request, TopmostWindow(static_cast<QWidget*>(request.Owner))) {
        started_.start();
    }
    void EndCancel() override { window_.EndCancel(); }
    void Close() override { window_.Close(); }
    bool Step(std::int32_t done, const std::string& text) override {
        window_.SetStep(done, QString::fromStdString(text));
        return Turn();
    }
    bool Turn() override {
        window_.ShowIfDue(started_.elapsed() >= kShowAfterMs);
        // Until the window shows (and blocks the windows behind it), only painting and timers run.
        QApplication::processEvents(window_.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        return !window_.Cancelled();
    }

private:
    static constexpr qint64 kShowAfterMs = 500;
    ProgressWindow window_;
    QElapsedTimer started_;
};

}  // namespace

void QtDialogs::KeepWindowsTurning() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

std::unique_ptr<Progress> QtDialogs::BeginProgress(const ProgressRequest& request) {
    return std::make_unique<QtProgress>(request);
}
