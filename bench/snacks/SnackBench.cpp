// Timing of the per-window snack work: drawing an icon, composing the information window, list lines.
#include <benchmark/benchmark.h>

#include <QImage>
#include <filesystem>

#include "common/BitmapFile.h"
#include "common/DateSerial.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/OyatuList.h"

namespace {

// Measures three pieces of snack display work with Google Benchmark on a shared folder of sample
// files. The folder is written on the first call and its path is kept in a static, so later calls
// only copy the string.
std::string SampleFolder() {
    static const std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() / "bench_snacks").string();
        WriteSampleSnacks(f, TodaySerial(), true);
        return f;
    }();
    return folder;
}

void BM_DrawIcon(benchmark::State& state) {
    const std::string path = JoinOyatuPath(SampleFolder(), "onigiri.pac");
    QImage box;
    // DoNotOptimize keeps the compiler from dropping a result nobody reads. The image is declared
    // outside the loop and passed to each draw again.
    for (auto _ : state) benchmark::DoNotOptimize(DrawBitmapFromFile(path, 904, static_cast<int>(state.range(0)), box));
}
// Runs the benchmark twice, with 2 and then 3 as state.range(0).
BENCHMARK(BM_DrawIcon)->Arg(2)->Arg(3);

void BM_BuildOyatuInfo(benchmark::State& state) {
    const std::string path = JoinOyatuPath(SampleFolder(), "letter.pac");
    for (auto _ : state) benchmark::DoNotOptimize(BuildOyatuInfo(path, "", true));
}
BENCHMARK(BM_BuildOyatuInfo);

void BM_ScanAndLines(benchmark::State& state) {
    // One list serves all iterations, so each scan after the first gets an already used list.
    OyatuList list;
    for (auto _ : state) {
        ScanOyatuDir(list, SampleFolder());
        benchmark::DoNotOptimize(OyatuListLines(list, kOyatuListNameAndTitle));
    }
}
BENCHMARK(BM_ScanAndLines);

}  // namespace

BENCHMARK_MAIN();
