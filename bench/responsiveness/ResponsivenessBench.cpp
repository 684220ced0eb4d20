// The longest stop of the main window's event loop while each command runs on a 10,000-snack room, shelf or
// archive: a timer in the window's thread fires every 5 ms, and the longest time between two of its turns
// (from the command's start to its end) is what a window manager's ping would wait. The real OyatuloadForm is
// driven through the dialog seam: questions and file dialogs are answered by script, the progress windows are
// the program's own (they turn the event loop). Goal: at most 100 ms for each command.
// Usage: bench_responsiveness [snacks] [-v]   (-v: each stop over 50 ms, with the steps around it)
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchFridge.h"
#include "common/Dialogs.h"
#include "common/QtDialogs.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/ui/OyatuMoveForm.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/WindowList.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTickMs = 5;
constexpr double kGoalMs = 100;

// Where the work was at the last turn of the event loop: the step it had reached, for the detailed report.
std::string g_where = "the start";

// The program's own progress window, noting each step for the detailed report.
class NotedProgress : public Progress {
public:
    NotedProgress(std::unique_ptr<Progress> window, std::string text)
        : window_(std::move(window)), text_(std::move(text)) {}
    bool Step(std::int32_t done, const std::string& text) override {
        g_where = text_ + " step " + std::to_string(done) + (text.empty() ? "" : " " + text);
        return window_->Step(done, text);
    }
    bool Turn() override {
        g_where = text_ + " beside the worker";
        const bool going = window_->Turn();
        SaveShot();
        return going;
    }
    void EndCancel() override { window_->EndCancel(); }
    void Close() override {
        g_where = text_ + " closed";
        window_->Close();
    }

private:
    // With HIYABO_SHOTS set, each progress window seen up beside a worker is saved there once, as
    // "progress-beside-a-worker-<n>.png" in the order the windows came.
    void SaveShot() {
        const char* shots = std::getenv("HIYABO_SHOTS");
        if (saved_ || shots == nullptr || *shots == '\0') return;
        static int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "OyatuProgress" && top->isVisible()) {
                saved_ = top->grab().save(QString("%1/progress-beside-a-worker-%2.png").arg(shots).arg(++shown));
                return;
            }
    }
    bool saved_ = false;
    std::unique_ptr<Progress> window_;
    std::string text_;
};

// Scripted answers, with the program's own progress windows, whose steps turn the event loop as they do for
// the user.
class BenchDialogs : public ScriptedDialogs {
public:
    std::unique_ptr<Progress> BeginProgress(const ProgressRequest& request) override {
        progressRequests.push_back(request);
        g_where = request.Text + " opened";
        return std::make_unique<NotedProgress>(real_.BeginProgress(request), request.Text);
    }
    void KeepWindowsTurning() override {
        g_where = "work before its window";
        real_.KeepWindowsTurning();
    }

private:
    QtDialogs real_;
};

// The longest time the window's thread went without a turn of its event loop while it watched.
class LoopWatch {
public:
    LoopWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Turned(); });
    }
    bool verbose = false;  // each stop over half the goal, with the steps around it
    void Start() {
        g_where = "the start";
        seen_ = g_where;
        worst_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    double Stop() {
        Turned();
        timer_.stop();
        return worst_;
    }

private:
    void Turned() {
        const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
        if (verbose && now - last_ > kGoalMs / 2)
            std::printf("    %7.1f ms at %7.1f ms, after %s, until %s\n", now - last_, now, seen_.c_str(),
                        g_where.c_str());
        worst_ = std::max(worst_, now - last_);
        last_ = now;
        seen_ = g_where;
    }
    std::string seen_;
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    double worst_ = 0;
};

std::size_t SnacksIn(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) n += e.path().extension() == ".pac";
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 && argv[1][0] != '-' ? std::max(1, std::atoi(argv[1])) : 10000;
    const bool verbose = std::string(argv[argc - 1]) == "-v";
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    char name[] = "bench_responsiveness";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    const fs::path root = SetUpBenchFridge("responsiveness");
    const fs::path shelf = AppSettings.PostPetOyatuDir;
    const fs::path room0 = GetRoomDir(0), room1 = GetRoomDir(1);
    fs::create_directories(room0);
    fs::create_directories(room1);
    const fs::path source = root / "source";
    fs::create_directories(source);
    WriteSnacks(source, count, false);
    const std::string lzh = (root / "snacks.lzh").string();
    LhaAdd(nullptr, "", lzh, "*.pac", source.string() + "/");
    const std::string pack = (root / "room.paz").string();
    AppSettings.UnArcWithoutConfirm = true;

    platform::SetWindowListProvider([] { return std::optional<platform::WindowList>(platform::WindowList{}); });
    BenchDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    auto form = std::make_unique<OyatuloadForm>();
    form->Form_Load();
    form->TimerForCheckExecutionOfPostPet->stop();
    form->show();
    QApplication::processEvents();

    auto fill = [&](const fs::path& dir, bool storedDates) {
        EmptyFolder(dir);
        WriteSnacks(dir, count, storedDates);
    };
    auto settle = [&] {
        form->RefreshLists();
        QApplication::processEvents();
        dialogs.messages.clear();
        dialogs.infoWindows.clear();
        dialogs.progressSteps.clear();
    };
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> run;
        std::function<std::string()> check;  // "" or what went wrong
    };
    auto expect = [](const fs::path& dir, std::size_t n) {
        return [dir, n]() -> std::string {
            const std::size_t found = SnacksIn(dir);
            return found == n ? "" : std::to_string(found) + " snacks in " + dir.filename().string();
        };
    };
    const std::size_t all = static_cast<std::size_t>(count);
    Row rows[] = {
        {"store all", [&] { fill(shelf, false); EmptyFolder(room0); settle(); form->OyatuListBoxShelf->selectAll(); },
         [&] { form->CommandOutShelf->click(); }, expect(room0, all)},
        {"take out all", [&] { EmptyFolder(shelf); fill(room0, true); settle(); form->OyatuListBoxRef->selectAll(); },
         [&] { form->CommandOutRef->click(); }, expect(shelf, all)},
        {"move between rooms", [&] { EmptyFolder(shelf); fill(room0, true); EmptyFolder(room1); settle();
             dialogs.whileModalWindowOpen = [](void* window) {
                 auto* move = qobject_cast<OyatuMoveForm*>(static_cast<QObject*>(window));
                 if (move == nullptr) return;
                 for (int side = 0; side < 2; ++side) {
                     move->SelectRoomCombo[static_cast<std::size_t>(side)]->setCurrentIndex(side);
                     emit move->SelectRoomCombo[static_cast<std::size_t>(side)]->activated(side);
                 }
                 move->OyatuInRoomListBox[0]->selectAll();
                 move->CommandCopy[0]->click();
                 move->CommandOK->click();
             }; },
         [&] { form->mnuOyatuMove->trigger(); }, expect(room1, all)},
        {"discard all", [&] { dialogs.whileModalWindowOpen = nullptr; fill(room0, true); settle(); },
         [&] { form->mnuDeleteAllRef->trigger(); }, expect(room0, 0)},
        {"pack", [&] { fill(room0, true); fs::remove(pack); settle(); dialogs.fileAnswers = {pack}; },
         [&] { form->mnuPackRef->trigger(); }, expect(room0, 0)},
        {"unpack", [&] { EmptyFolder(room0); settle(); dialogs.fileAnswers = {pack}; },
         [&] { form->mnuUnpackRef->trigger(); }, expect(room0, all)},
        {"intake of an LZH", [&] { EmptyFolder(room0); settle(); },
         [&] {
             form->DropFiles({lzh});
             while (form->CommandRunning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
         },
         expect(room0, all)},
        {"room switch", [&] { fill(room1, true); EmptyFolder(room0); settle(); },
         [&] { form->mnuRefRoom[1]->trigger(); }, [&]() -> std::string {
             const int shown = form->OyatuListBoxRef->count();
             return shown == count ? "" : "the list shows " + std::to_string(shown);
         }},
        {"sort", [&] { settle(); },
         [&] { form->mnuSortKey[2]->trigger(); }, [] { return std::string(); }},
    };

    std::printf("Longest stop of the main window's event loop, %d snacks (timer every %d ms)\n", count, kTickMs);
    LoopWatch watch;
    watch.verbose = verbose;
    double worst = 0;
    for (Row& row : rows) {
        row.prepare();
        watch.Start();
        row.run();
        g_where = "the end";
        const double gap = watch.Stop();
        worst = std::max(worst, gap);
        const std::string wrong = row.check();
        std::printf("%-22s %9.1f ms  %s%s\n", row.what, gap, gap <= kGoalMs ? "within 100 ms" : "over 100 ms",
                    wrong.empty() ? "" : ("   (" + wrong + ")").c_str());
        std::fflush(stdout);
    }
    std::printf("%-22s %9.1f ms  %s\n", "worst", worst, worst <= kGoalMs ? "within 100 ms" : "over 100 ms");

    form.reset();
    SetCurrentDialogs(nullptr);
    platform::SetWindowListProvider({});
    fs::remove_all(root);
    return 0;
}
