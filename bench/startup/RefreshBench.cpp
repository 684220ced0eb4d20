// bench_refresh: the fridge list's refresh after a command (scan the room again and refill its list box) in a
// room of N snacks (each with its stored-date file), against one ScanOyatuDir of the same folder. Median of 7; prints the ratio.
#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/DateSerial.h"
#include "data/SampleSnacks.h"
#include "hiyabo/snacks/OyatuListBox.h"
#include "hiyabo/store/OyatuList.h"

namespace fs = std::filesystem;

namespace {

template <typename F>
double Median7(F&& f) {
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[3];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const fs::path room = fs::temp_directory_path() / ("hiyabo_refresh_" + std::to_string(getpid()));
    fs::create_directories(room);
    OyatuHeader header{};
    header.NumbersLeft = 3;
    header.LimitDays = 14;
    header.OpenYear = 2024;
    header.OpenMonth = 1;
    header.OpenDay = 1;
    for (int i = 0; i < n; ++i) {
        WriteSnackFile((room / ("snack" + std::to_string(i) + ".pac")).string(), "おやつ " + std::to_string(i), header,
                       i % SampleIconCount());
        // A snack in a room has its stored-date file, which the days-left column reads.
        std::ofstream(room / ("snack" + std::to_string(i) + ".osd")) << (DateSerial(2024, 1, 1) + i % 10) << "\r\n\r\n";
    }

    // The fridge list as the main window has it: icons and days left on (the defaults).
    OyatuListBox listBox(true);
    listBox.resize(320, 216);
    listBox.show();
    OyatuList list;
    const double scan = Median7([&] { ScanOyatuDir(list, room.string()); });
    const double refresh = Median7([&] {
        ScanOyatuDir(list, room.string());
        ShowOyatuList(list, &listBox, kOyatuListNameAndTitle);
        QApplication::processEvents();  // the list's layout and paint
    });
    std::printf("snacks %d: ScanOyatuDir %.1f ms, refresh of the list %.1f ms, ratio %.2f\n", n, scan, refresh,
                refresh / scan);
    // The filling alone, against the bare list widget the lists were before their columns.
    QListWidget bare;
    bare.resize(320, 216);
    bare.show();
    const double fillBare = Median7([&] {
        ShowOyatuList(list, &bare, kOyatuListNameAndTitle);
        QApplication::processEvents();
    });
    const double fill = Median7([&] {
        ShowOyatuList(list, &listBox, kOyatuListNameAndTitle);
        QApplication::processEvents();
    });
    std::printf("filling alone: bare list widget %.1f ms, snack list box %.1f ms\n", fillBare, fill);
    fs::remove_all(room);
    return 0;
}
