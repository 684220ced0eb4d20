// Times one reminder check of a shelf (CheckShelfForReminders: scan, record read, reckoning) against
// ScanOyatuDir of the same shelf, so that the check's own part shows. Half the snacks are near their end, so
// the record holds a line for each of them. Usage: bench_reminders [folder] [count]
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "common/DateSerial.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/OyatuList.h"
#include "hiyabo/store/Reminders.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "hiyabo_reminder_bench";
    const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int today = DateSerial(2026, 3, 10);
    fs::create_directories(folder / "shelf");
    for (int i = 0; i < count; ++i) {
        const fs::path p = folder / "shelf" / ("snack" + std::to_string(i) + ".pac");
        if (fs::exists(p)) continue;
        OyatuHeader h;
        h.NumbersLeft = 1;
        h.LimitDays = 10;
        const CalendarDate opened = SerialToDate(today - (i % 2 == 0 ? 8 : 1));  // 2 or 9 days left
        h.OpenYear = static_cast<std::int16_t>(opened.Year);
        h.OpenMonth = static_cast<std::int16_t>(opened.Month);
        h.OpenDay = static_cast<std::int16_t>(opened.Day);
        if (WriteSnackFile(p.string(), "おやつ " + std::to_string(i), h, i % 4) != "") return 1;
    }
    const std::string shelf = (folder / "shelf").string();
    const std::string record = (folder / "record.txt").string();
    fs::remove(record);
    auto first = CheckShelfForReminders(shelf, today, 3, record);
    if (!first || !first->Notice) return 1;
    CommitReminderCheck(*first, record);

    std::vector<double> scanRuns, checkRuns;
    std::size_t sink = 0;
    for (int run = 0; run < 7; ++run) {
        OyatuList list;
        scanRuns.push_back(TimeMs([&] { ScanOyatuDir(list, shelf); }));
        sink += static_cast<std::size_t>(list.Count);
        checkRuns.push_back(TimeMs([&] {
            const auto check = CheckShelfForReminders(shelf, today, 3, record);
            sink += check ? check->Record.size() : 0;
        }));
    }
    const double scanMs = Median(scanRuns), checkMs = Median(checkRuns);
    std::printf("snacks: %d, told and recorded: %zu\n", count, first->Record.size());
    std::printf("ScanOyatuDir: %.3f ms\n", scanMs);
    std::printf("CheckShelfForReminders (nothing new): %.3f ms\n", checkMs);
    std::printf("ratio check / scan: %.2f\n", checkMs / scanMs);
    return sink == 0 ? 1 : 0;
}
