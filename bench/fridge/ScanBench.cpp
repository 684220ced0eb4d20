// Times ScanOyatuDir over 10,000 snacks against the floor: a bare loop that opens each file,
// reads 800 bytes and closes it. Usage: bench_scan_oyatu_dir [folder] [count]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/OyatuList.h"

namespace fs = std::filesystem;

// Fills a folder with sample snacks, then runs seven rounds that each time the bare loop and
// ScanOyatuDir one after the other, and compares the medians. Taking turns lets a change in the
// machine's load touch both sides. The folder is left in place, so a later start with the same
// folder finds its snacks ready.
int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "hiyabo_scan_bench";
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    fs::create_directories(folder);
    const auto& samples = SampleSnacks();
    for (int i = 0; i < count; ++i) {
        fs::path p = folder / ("snack" + std::to_string(i) + ".pac");
        // Snacks from an earlier start are kept, so only missing numbers are written.
        if (fs::exists(p)) continue;
        const SampleSnack& s = samples[static_cast<std::size_t>(i) % samples.size()];
        OyatuHeader h;
        h.NumbersLeft = s.NumbersLeft;
        h.LimitDays = s.LimitDays;
        if (WriteSnackFile(p.string(), s.Title, h, s.Icon) != "") return 1;
    }

    std::vector<std::string> names;
    // Counts what is really in the folder, not what was asked for: with 10000 snacks left over and
    // a count of 500, the times are divided by 10000.
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().string());

    std::vector<double> floorRuns, scanRuns;
    std::size_t sink = 0;
    for (int run = 0; run < 7; ++run) {
        floorRuns.push_back(TimeMs([&] {
            for (const auto& e : fs::directory_iterator(folder)) {
                int fd = ::open(e.path().c_str(), O_RDONLY);
                if (fd < 0) continue;
                char buffer[800];
                sink += static_cast<std::size_t>(::read(fd, buffer, sizeof buffer));
                ::close(fd);
            }
        }));
        // A new list for each round, built outside the timed call, so no round starts with earlier
        // entries.
        OyatuList list;
        scanRuns.push_back(TimeMs([&] { ScanOyatuDir(list, folder.string()); }));
        sink += static_cast<std::size_t>(list.Count);
    }
    const double floorMs = Median(floorRuns), scanMs = Median(scanRuns);
    std::printf("snacks: %zu\n", names.size());
    std::printf("floor (open, read 800 bytes, close): %.3f ms, %.2f us per snack\n", floorMs,
                1000.0 * floorMs / static_cast<double>(names.size()));
    // Milliseconds times 1000 give microseconds: 50 ms over 10000 snacks is 5 us each.
    std::printf("ScanOyatuDir: %.3f ms, %.2f us per snack\n", scanMs, 1000.0 * scanMs / static_cast<double>(names.size()));
    std::printf("ratio ScanOyatuDir / floor: %.2f\n", scanMs / floorMs);
    return sink == 0 ? 1 : 0;
}
