// Packing 2,000 snack-like files: our "a" against jlha -lh5- and zip -9; extraction against lhasa.
#include "ArcTestSupport.h"

#include <sys/resource.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace arctest;

namespace {

// Measures how fast and how small the library packs generated files, next to whichever external
// tools are installed. main writes the files to a temporary folder, packs them with each packer,
// then unpacks the library's archive with the library and lhasa and compares the bytes. Seconds
// does the timing through CpuNow, which adds finished children so that tools run as child
// processes are counted. It returns CPU time and leaves wall time in lastWall, which must be read
// before the next call of Seconds.
double CpuNow() {  // this process and its finished children, user + system
    rusage self{}, kids{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &kids);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return sec(self.ru_utime) + sec(self.ru_stime) + sec(kids.ru_utime) + sec(kids.ru_stime);
}

double lastWall = 0;

int repeats = 3;

// Best CPU seconds of `repeats` runs (the machine may be shared, so CPU time is the steadier
// figure); the best wall-clock time is kept in lastWall.
template <typename F>
double Seconds(F&& f) {
    // The start values lie far above a real run, so the first run replaces them. The two minimums
    // are kept apart and may come from different runs.
    double bestCpu = 1e9;
    lastWall = 1e9;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        double cpu = CpuNow();
        f();
        lastWall = std::min(lastWall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bestCpu = std::min(bestCpu, CpuNow() - cpu);
    }
    return bestCpu;
}

std::uintmax_t SizeOf(const fs::path& p) {
    // With an error code, a missing file does not throw but gives 0, which main takes as "no
    // archive" when it prints the size ratios.
    std::error_code ec;
    auto s = fs::file_size(p, ec);
    return ec ? 0 : s;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    // Text that is not a number gives 0 and is raised to 1, so Seconds has at least one run to
    // measure.
    if (argc > 2) repeats = std::max(1, std::atoi(argv[2]));
    ArcLibrary lha("libunlha32.so", "Unlha");
    if (!lha.Loaded()) {
        std::fprintf(stderr, "cannot load libunlha32.so (set HIYABO_BIN_DIR): %s\n", lha.loadError.c_str());
        return 1;
    }
    TempDir tmp;
    fs::path src = tmp.path / "snacks";
    fs::create_directories(src);
    std::uintmax_t raw = 0;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "oyatu%04d.pac", i);
        auto data = MakeSnack(static_cast<unsigned>(i));
        raw += data.size();
        WriteBytes(src / name, data);
        names.push_back(name);
    }
    std::printf("%d files, %ju bytes\n", count, raw);

    fs::path ours = tmp.path / "ours.lzh";
    std::string text;
    int rc = 0;
    double tOurs = Seconds([&] {
        // Without the removal, later repeats would start with the archive of the run before
        // instead of packing from nothing.
        fs::remove(ours);
        rc = lha.Run("a \"" + ours.string() + "\" \"" + src.string() + "/\" *.pac", &text); });
    std::printf("ours   a       : %8ju bytes  cpu %.3f s  wall %.3f s  (result %d)\n", SizeOf(ours), tOurs, lastWall, rc);

    // Saved here because timing the other tools overwrites lastWall, and the ratio to zip is
    // printed only after them.
    double wallOurs = lastWall, wallZip = 0;
    double tJlha = 0, tZip = 0;
    std::uintmax_t sJlha = 0, sZip = 0;
    if (HaveTool("jlha")) {
        std::vector<std::string> args{"jlha", "ao5y", (tmp.path / "jlha.lzh").string()};
        // The names have no folder part, so they hold only relative to src, which is passed to
        // RunTool.
        args.insert(args.end(), names.begin(), names.end());
        tJlha = Seconds([&] {
            fs::remove(tmp.path / "jlha.lzh");
            RunTool(args, src);
        });
        sJlha = SizeOf(tmp.path / "jlha.lzh");
        std::printf("jlha   a -lh5- : %8ju bytes  cpu %.3f s  wall %.3f s\n", sJlha, tJlha, lastWall);
    } else {
        std::printf("jlha not installed: skipped\n");
    }
    if (HaveTool("zip")) {
        std::vector<std::string> args{"zip", "-9", "-q", (tmp.path / "zip9.zip").string()};
        args.insert(args.end(), names.begin(), names.end());
        tZip = Seconds([&] {
            fs::remove(tmp.path / "zip9.zip");
            RunTool(args, src);
        });
        sZip = SizeOf(tmp.path / "zip9.zip");
        wallZip = lastWall;
        std::printf("zip -9         : %8ju bytes  cpu %.3f s  wall %.3f s\n", sZip, tZip, lastWall);
    } else {
        std::printf("zip not installed: skipped\n");
    }
    // Below 1 means the library's archive is smaller: 90 bytes against 100 prints 0.9000.
    if (sJlha) std::printf("size ratio ours/jlha : %.4f\n", static_cast<double>(SizeOf(ours)) / static_cast<double>(sJlha));
    if (sZip) std::printf("size ratio ours/zip-9: %.4f\n", static_cast<double>(SizeOf(ours)) / static_cast<double>(sZip));
    // tZip stays 0 when zip was not run, so this check also keeps both divisions from using zero.
    if (tZip > 0) std::printf("time ratio ours/zip-9 (cpu): %.3f  (wall): %.3f\n", tOurs / tZip, wallOurs / wallZip);

    fs::path outOurs = tmp.path / "x-ours", outLhasa = tmp.path / "x-lhasa";
    fs::create_directories(outOurs);
    fs::create_directories(outLhasa);
    // The output folder is not emptied between repeats, so runs after the first meet files that
    // are already there.
    double tE = Seconds([&] { rc = lha.Run("e \"" + ours.string() + "\" \"" + outOurs.string() + "/\" \"*.*\""); });
    double wallE = lastWall;
    std::printf("ours   e       : cpu %.3f s  wall %.3f s  (result %d)\n", tE, wallE, rc);
    if (HaveTool("lhasa")) {
        // lhasa unpacks the archive that the library made, so the comparison below also tests
        // whether another program can read it. The f lets repeats overwrite files without asking.
        double tX = Seconds([&] { RunTool({"lhasa", "xqf", ours.string()}, outLhasa); });
        std::printf("lhasa x        : cpu %.3f s  wall %.3f s\n", tX, lastWall);
        std::printf("time ratio ours e / lhasa x (cpu): %.3f  (wall): %.3f\n", tE / tX, wallE / lastWall);
    } else {
        std::printf("lhasa not installed: skipped\n");
    }
    // Both extractions must give back every file unchanged.
    int wrong = 0;
    for (const std::string& n : names) {
        auto original = ReadBytes(src / n);
        if (ReadBytes(outOurs / n) != original) ++wrong;
        // A file that differs in both extractions counts twice, so the total can exceed the number
        // of files.
        if (HaveTool("lhasa") && ReadBytes(outLhasa / n) != original) ++wrong;
    }
    std::printf("files extracted differently: %d\n", wrong);
    return wrong ? 1 : 0;
}
