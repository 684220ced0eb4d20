// make_help_shots: renders the windows shown in the help pages, offscreen, with the demo snacks.
// Each picture is one row of kShots: a file name and a function that builds the window to shoot.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "common/About.h"
#include "common/Dialogs.h"
#include "common/DateSerial.h"
#include "common/ProgramIcon.h"
#include "common/VersionInfo.h"
#include "data/SampleSnacks.h"
#include "data/DataFiles.h"
#include "hiyabo/snacks/OyatuInfoForm.h"
#include "hiyabo/maker/OyatuMakeForm.h"
#include "hiyabo/maker/OyatuMakeImageForm.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/ui/OptionsDialog.h"
#include "hiyabo/ui/OyatuMoveForm.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/ProgramInfo.h"
#include "ranvet/DllVersionDialog.h"
#include "ranvet/RuntimeCheckDialog.h"
#include "tavo/TavoForm.h"

namespace {

using Window = std::unique_ptr<QWidget>;

Window MainWindow() {
    auto form = std::make_unique<OyatuloadForm>();
    form->Form_Load();
    if (form->OyatuListBoxShelf->count() > 1) form->OyatuListBoxShelf->item(1)->setSelected(true);
    return form;
}

Window InfoWindow() {
    const std::string snack = AppSettings.CurrentRoomDir + "/" + SampleSnacks().front().FileName;
    auto form = std::make_unique<OyatuInfoForm>();
    form->Fill(BuildOyatuInfo(snack, "このおやつを冷蔵庫にしまいました", true));
    return form;
}

Window MoveWindow() {
    auto form = std::make_unique<OyatuMoveForm>();
    form->Form_Load();
    return form;
}

// The folders a typical installation shows, rather than the demo's temporary ones.
Window OptionsWindow() {
    const auto demo = AppSettings;
    AppSettings.PostPetDir = "/home/user/.wine/drive_c/Program Files/So-net/PostPet for Windows ver. 2.0";
    AppSettings.OyatuDir = "/home/user/oyatuload";
    auto form = std::make_unique<OyatuOptionForm>();
    form->Form_Load();
    AppSettings = demo;
    return form;
}

Window AboutWindow(const std::string& title, const ProgramVersion& version, const std::string& icon) {
    auto about = std::make_unique<About>();
    about->Form_Load(AboutRequest{title, VersionText(version), kCopyrightLine, kContactAddress, icon, nullptr});
    return about;
}

// The default image set of the program folder: the bears.
std::string ImageSet() { return platform::ProgramDirectory() + "/" + kDefaultImageSetFile; }

Window MakerWindow() {
    AppSettings.OyatuPictureFile = ImageSet();
    auto form = std::make_unique<OyatuMakeForm>();
    form->OyatuText->setPlainText("くまのおやつ\nはちみつ味のクッキーです。");
    return form;
}

// The picker with the fifth bear chosen.
Window PickerWindow() {
    auto picker = std::make_unique<OyatuMakeImageForm>(nullptr, ImageSet());
    picker->show();
    picker->ImageSelectCommand[4]->click();
    return picker;
}

// Tavo after opening the bears' image set through its own menu command, the file dialog answered.
Window TavoWindow() {
    ScriptedDialogs dialogs;
    dialogs.fileAnswers = {ImageSet()};
    SetCurrentDialogs(&dialogs);
    auto form = std::make_unique<TavoForm>();
    form->Form_Load();
    form->mnuOpenOpf_Click();
    SetCurrentDialogs(nullptr);
    return form;
}

// A small table: the C library, found on every system, and a Windows runtime that is not installed.
// The Wine prefix points at an empty folder so that the missing runtime is missing everywhere.
const ranvet::CheckerApp& RanvetDemo() {
    static const ranvet::CheckerApp app = [] {
        ranvet::CheckerApp demo;
        ranvet::AddRuntime(demo.Table, ranvet::MakeRuntimeEntry("GNU C ライブラリ", "libc.so.6, libm.so.6"));
        ranvet::AddRuntime(demo.Table, ranvet::MakeRuntimeEntry("Visual Basic 6.0J ランタイム", "Msvbvm60.dll, Vb6jp.dll"));
        demo.RuntimeCount = static_cast<int>(demo.Table.Entries.size());
        return demo;
    }();
    return app;
}

Window RanvetWindow() {
    auto dialog = std::make_unique<ranvet::RuntimeCheckDialog>(RanvetDemo());
    dialog->OnInitDialog();  // its message box goes to the silent dialogs; the button reads 終了
    dialog->ListRuntime()->topLevelItem(1)->setSelected(true);
    return dialog;
}

Window RanvetFilesWindow() {
    auto dialog = std::make_unique<ranvet::DllVersionDialog>(RanvetDemo().Table.Entries.front());
    dialog->setWindowIcon(ranvet::RanvetIcon());
    return dialog;
}

struct Shot {
    const char* File;
    std::function<Window()> Make;
};

// One row per window.
const Shot kShots[] = {
    {"hiyabo-main.png", MainWindow},
    {"hiyabo-info.png", InfoWindow},
    {"hiyabo-move.png", MoveWindow},
    {"hiyabo-maker.png", MakerWindow},
    {"hiyabo-picker.png", PickerWindow},
    {"hiyabo-options.png", OptionsWindow},
    {"hiyabo-about.png", [] { return AboutWindow("ヒヤボ", kHiyaboVersion, "hiyabo"); }},
    {"tavo-main.png", TavoWindow},
    {"tavo-about.png", [] { return AboutWindow("Tavo", kTavoVersion, "tavo"); }},
    {"ranvet-main.png", RanvetWindow},
    {"ranvet-files.png", RanvetFilesWindow},
};

// The window's picture under a plain title bar with its icon and caption, as a desktop would frame it.
QImage Framed(QWidget& window) {
    const QPixmap client = window.grab();
    const int bar = 26, border = 1;
    QImage image(client.width() + 2 * border, client.height() + bar + border, QImage::Format_RGB32);
    image.fill(QColor(0x3c, 0x4a, 0x5c));
    QPainter painter(&image);
    painter.drawPixmap(border, bar, client);
    QIcon icon = window.windowIcon();
    int textLeft = 8;
    if (!icon.isNull()) {
        painter.drawPixmap(6, (bar - 16) / 2, icon.pixmap(16, 16));
        textLeft = 28;
    }
    QFont font = window.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(textLeft, 0, image.width() - textLeft - 8, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    return image;
}

// The demo: the sample snacks on a shelf and in the first fridge room, the settings pointing at them.
bool PrepareDemo(const QString& root) {
    const std::string base = root.toStdString();
    AppSettings.PostPetDir = base + "/PostPet";
    AppSettings.PostPetOyatuDir = base + "/PostPet/おやつ";
    AppSettings.PostPetExe = base + "/PostPet/postpet20.exe";
    AppSettings.OyatuDir = base + "/oyatuload";
    AppSettings.CurrentRoomNumber = 0;
    AppSettings.CurrentRoomDir = GetRoomDir(AppSettings.OyatuDir, 0);
    for (int room = 0; room < 4; ++room) QDir().mkpath(QString::fromStdString(GetRoomDir(AppSettings.OyatuDir, room)));
    const int today = TodaySerial();
    for (const auto& [folder, storedDates] :
         {std::pair{AppSettings.PostPetOyatuDir, false}, std::pair{AppSettings.CurrentRoomDir, true},
          std::pair{GetRoomDir(AppSettings.OyatuDir, 1), true}}) {
        const std::string error = WriteSampleSnacks(folder, today, storedDates);
        if (!error.empty()) {
            std::fprintf(stderr, "make_help_shots: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_help_shots <program folder> <picture folder>\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString programDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString out = QString::fromLocal8Bit(argv[2]);
    platform::SetProgramInfoForTesting(programDir.toStdString(), "hiyabo");
    app.setWindowIcon(ProgramIcon("hiyabo"));
    QTemporaryDir demo;
    if (!demo.isValid() || !PrepareDemo(demo.path()) || !QDir().mkpath(out)) return 1;
    qputenv("WINEPREFIX", QFile::encodeName(demo.path() + "/wine"));

    for (const Shot& shot : kShots) {
        Window window = shot.Make();
        window->show();
        QApplication::processEvents();
        const QString file = out + "/" + shot.File;
        if (!Framed(*window).save(file)) {
            std::fprintf(stderr, "make_help_shots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        window->close();
    }
    return 0;
}
