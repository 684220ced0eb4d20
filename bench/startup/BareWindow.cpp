// bench_bare_window N [controls]: the baselines of the start-up benchmark, bare Qt programs that open one
// window with two list widgets of N lines each, as the fridge's main window shows its two lists. With
// "controls" the window also shows what the fridge's window shows around its lists, with none of its
// work: the menu bar with its entries, the two frames, the six buttons and the lists' column headers, in
// the fridge's Japanese font. The first baseline draws no text at all; the second is what Qt alone costs
// for the fridge's window.
#include <QAction>
#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringList>
#include <cstdlib>
#include <cstring>

namespace {

void AddMenus(QMenuBar* bar) {
    struct Menu {
        const char* title;
        std::initializer_list<const char*> entries;
    };
    const Menu menus[] = {
        {"ファイル", {"ポストペットの起動", "終了"}},
        {"おやつの加工", {"長文おやつつく～る", "おやつの真空パックを作る", "おやつの真空パックを解凍する", "おやつの一括廃棄"}},
        {"冷蔵庫のドア", {"冷蔵庫の整理", "冷蔵室", "野菜室", "チルドルーム", "冷凍庫"}},
        {"表示", {"アイコン", "残り日数", "並べ替え"}},
        {"設定", {"オプション", "関連付けの設定", "アンインストール"}},
        {"ヘルプ", {"ヘルプの表示", "バージョン情報"}},
    };
    for (const Menu& m : menus) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(m.title));
        for (const char* entry : m.entries) menu->addAction(QString::fromUtf8(entry));
    }
}

QWidget* FridgeSide(QWidget* parent, const char* caption, const char* middleButton, const QStringList& lines) {
    auto* frame = new QGroupBox(QString::fromUtf8(caption), parent);
    auto* list = new QListWidget(frame);
    list->addItems(lines);
    list->setGeometry(10, 22, 410, 234);
    auto* model = new QStandardItemModel(frame);
    model->setHorizontalHeaderLabels({QString::fromUtf8("ファイル名"), QString::fromUtf8("おやつタイトル"),
                                      QString::fromUtf8("残り日数")});
    auto* header = new QHeaderView(Qt::Horizontal, list);
    header->setModel(model);
    const char* buttons[3] = {"おやつ情報", middleButton, "捨てる"};
    for (int i = 0; i < 3; ++i)
        (new QPushButton(QString::fromUtf8(buttons[i]), frame))->setGeometry(10 + i * 134, 268, 126, 28);
    frame->setFixedSize(430, 312);
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool controls = argc > 2 && std::strcmp(argv[2], "controls") == 0;
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QHBoxLayout(central);
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i) lines << QString("snack%1.pac      おやつ %1").arg(i);
    if (controls) {
        QFont font = QApplication::font();
        font.setFamilies({"IPAGothic"});
        QApplication::setFont(font);
        AddMenus(window.menuBar());
        layout->addWidget(FridgeSide(central, "冷蔵庫のおやつ", "冷蔵庫から出す", lines));
        layout->addWidget(FridgeSide(central, "戸棚のおやつ", "冷蔵庫にしまう", lines));
    } else {
        for (int side = 0; side < 2; ++side) {
            auto* list = new QListWidget(central);
            list->addItems(lines);
            layout->addWidget(list);
        }
    }
    window.setCentralWidget(central);
    window.resize(700, 380);
    window.show();
    return app.exec();
}
