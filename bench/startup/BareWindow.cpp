// bench_bare_window N: the baseline of the start-up benchmark, a bare Qt program that opens one window with
// two list widgets of N lines each, as the fridge's main window shows its two lists.
#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QStringList>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 0;
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QHBoxLayout(central);
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i) lines << QString("snack%1.pac      おやつ %1").arg(i);
    for (int side = 0; side < 2; ++side) {
        auto* list = new QListWidget(central);
        list->addItems(lines);
        layout->addWidget(list);
    }
    window.setCentralWidget(central);
    window.resize(700, 380);
    window.show();
    return app.exec();
}
