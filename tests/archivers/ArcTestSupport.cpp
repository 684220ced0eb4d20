// Library loading, tool running and snack-like content for the archiver tests and benchmark.
#include "ArcTestSupport.h"

#include "platform/Cp932.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace arctest {

// Loads archiver libraries, runs outside tools and makes repeatable snack files for the tests.
// ArcLibrary looks up three functions by prefix when it is constructed, and Run calls the command
// function without testing the pointer, so callers must make sure the load worked first. RunTool
// starts a program and collects what it prints, while HaveTool tells beforehand whether PATH has
// it. MakeSnack fills one byte buffer, using the little-endian writers and BitmapHeaders for its
// two pictures.
ArcLibrary::ArcLibrary(const std::string& file, const std::string& prefix) {
    const char* dir = std::getenv("HIYABO_BIN_DIR");
#ifdef HIYABO_BIN_DIR_DEFAULT
    if (!dir || !*dir) dir = HIYABO_BIN_DIR_DEFAULT;  // the build's program directory
#endif
    // The path contains a slash, so dlopen opens that very file and does not search the system's
    // library folders.
    std::string path = std::string(dir ? dir : ".") + "/" + file;
    // RTLD_NOW makes unresolved symbols fail here and not at a later call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        loadError = dlerror();
        return;
    }
    run = reinterpret_cast<ArcFunc>(dlsym(handle, prefix.c_str()));
    // dlsym gives null for a missing function, so this pointer can be null although the library
    // loaded.
    version = reinterpret_cast<VersionFunc>(dlsym(handle, (prefix + "GetVersion").c_str()));
    check = reinterpret_cast<CheckFunc>(dlsym(handle, (prefix + "CheckArchive").c_str()));
}

ArcLibrary::~ArcLibrary() {
    if (handle) dlclose(handle);
}

int ArcLibrary::Run(const std::string& commandLine, std::string* text) const {
    // Filled with a non-zero byte, so the end of the text comes from the NUL the library writes
    // and not from cleared memory. The library must write one within the 30000 bytes.
    std::vector<char> buffer(30000, '\x7F');
    int r = run(nullptr, commandLine.c_str(), buffer.data(), 30000);
    if (text) *text = std::string(buffer.data());
    return r;
}

ToolResult RunTool(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    ToolResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        // Standard output and error share one pipe, so result.output holds both.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);  // tools that would ask a question read EOF
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // argv must name at least the program, since args[0] would otherwise be the closing null
        // pointer.
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which could
        // otherwise be run or flushed twice.
        _exit(127);
    }
    // While the parent holds a write end open, the read loop would not see the end of the output.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waits after the pipe is drained; the other way round, a tool that fills the pipe would block
    // and the wait would not end.
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child ends with 127 when chdir or execvp fails. A tool that itself exits with 127 is
    // reported as -1 too.
    if (result.exitCode == 127) result.exitCode = -1;
    return result;
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string candidate = p.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        // For "/usr/bin:/bin" start goes 0, 9, 14; the last is past the size of 13 and ends the
        // loop.
        start = end + 1;
    }
    return false;
}

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so it needs this writable string. If it fails, path stays
    // empty and the destructor removes nothing.
    std::string templ = (std::filesystem::temp_directory_path() / "hiyabo-arc-XXXXXX").string();
    if (char* made = mkdtemp(templ.data())) path = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& data) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

namespace {

// Low byte first: 0x0100 is stored as 00 01.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bitmap file and information headers for a 16x16 picture.
void BitmapHeaders(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t fileSize, std::uint32_t dataOffset,
                   unsigned bits, std::uint32_t colours) {
    b[at] = 'B';
    b[at + 1] = 'M';
    Put32(b, at + 2, fileSize);
    Put32(b, at + 10, dataOffset);
    Put32(b, at + 14, 40);
    Put32(b, at + 18, 16);
    Put32(b, at + 22, 16);
    Put16(b, at + 26, 1);
    Put16(b, at + 28, bits);
    // For the colour picture this is 1334 - 1078 = 256, one byte per pixel.
    Put32(b, at + 34, fileSize - dataOffset);
    Put32(b, at + 46, colours);
}

}  // namespace

std::vector<std::uint8_t> MakeSnack(unsigned seed) {
    // The same seed gives the same bytes. The draws below are taken in a fixed order, so adding or
    // moving one changes what follows it.
    std::minstd_rand rng(seed * 7919u + 17u);
    std::vector<std::uint8_t> b(3968 + (seed % 5) * 32, 0);
    // Leading bytes: a small fixed signature and version words.
    const char sig[] = "PostPetOyatu";
    for (std::size_t i = 0; i < sizeof sig - 1; ++i) b[i] = static_cast<std::uint8_t>(sig[i]);
    Put16(b, 16, 0x0100);
    Put16(b, 20, 3 + seed % 4);

    static const char* const kWords[] = {"チョコ", "クッキー", "おせんべい", "ケーキ", "プリン", "だんご",
                                         "アイス", "キャンディ", "ドーナツ", "まんじゅう", "ゼリー", "パン"};
    // Seed 14 picks words 14 % 12 = 2 and 14 / 12 = 1. The pairs repeat after 144 seeds; the
    // number keeps the titles apart.
    std::string title = std::string(kWords[seed % 12]) + "と" + kWords[(seed / 12) % 12] + " その" +
                        std::to_string(seed) + "\r\nおいしいよ";
    std::string sj = platform::ToCp932(title);
    // The length counts CP932 bytes, not characters, and is capped at 255 to fit its one byte.
    b[32] = static_cast<std::uint8_t>(std::min<std::size_t>(sj.size(), 255));
    std::copy_n(sj.begin(), std::min<std::size_t>(sj.size(), 255), b.begin() + 33);

    // OyatuHeader: servings, best-before days, opening date.
    Put16(b, 881, static_cast<unsigned>(1 + rng() % 20));
    Put16(b, 883, (seed % 3) ? static_cast<unsigned>(7 + rng() % 60) : 0xFFFFu);
    if (seed % 4 == 0) {
        Put16(b, 889, 1999 + seed % 3);
        Put16(b, 891, 1 + seed % 12);
        Put16(b, 893, 1 + seed % 28);
    }

    // Picture: 16x16, 8 bits, 256-entry palette (colour cube and greys, as drawing programs make them).
    const std::size_t pic = 904;
    // 1334 is 54 bytes of headers, 256 * 4 of palette and 256 pixels. The picture ends at 904 +
    // 1334 = 2238, where the mask begins.
    BitmapHeaders(b, pic, 1334, 54 + 1024, 8, 256);
    for (int i = 0; i < 256; ++i) {
        std::size_t at = pic + 54 + 4 * static_cast<std::size_t>(i);
        // 216 is 6 * 6 * 6, with steps of 51 from 0 to 255 in the order blue, green, red. The
        // other 40 entries are greys from 0 to 39 * 6 = 234.
        if (i < 216) {
            b[at] = static_cast<std::uint8_t>((i % 6) * 51);
            b[at + 1] = static_cast<std::uint8_t>(((i / 6) % 6) * 51);
            b[at + 2] = static_cast<std::uint8_t>((i / 36) * 51);
        } else {
            std::uint8_t g = static_cast<std::uint8_t>((i - 216) * 6);
            b[at] = b[at + 1] = b[at + 2] = g;
        }
    }
    // A round shape in one or two colours with an outline; index 255 is the transparent background.
    std::uint8_t fill = static_cast<std::uint8_t>(rng() % 216), fill2 = static_cast<std::uint8_t>(rng() % 216);
    int cx = 7 + static_cast<int>(rng() % 2), cy = 7 + static_cast<int>(rng() % 2), r = 5 + static_cast<int>(seed % 3);
    std::vector<bool> opaque(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            std::uint8_t v = 255;
            // With r = 5, squared distances from 16 to 25 give the outline and smaller ones the
            // filling.
            if (d <= r * r) v = (d >= (r - 1) * (r - 1)) ? 0 : ((x + y + static_cast<int>(seed)) % 5 == 0 ? fill2 : fill);
            if (seed % 7 == 0 && y > 12 && x > 5 && x < 10) v = 43;  // a stick under some of them
            b[pic + 1078 + static_cast<std::size_t>(y * 16 + x)] = v;
            opaque[static_cast<std::size_t>(y * 16 + x)] = v != 255;
        }
    // Mask: 1 bit per pixel, rows padded to 4 bytes; set bits are transparent.
    const std::size_t mask = pic + 1334;
    // 62 is 54 bytes of headers plus two palette entries; 16 rows of 4 bytes bring it to 126.
    BitmapHeaders(b, mask, 126, 62, 1, 2);
    b[mask + 58] = b[mask + 59] = b[mask + 60] = 0xFF;
    // Pixel x = 10 lands in byte 1 of its row as 0x80 >> 2 = 0x20. Clear bits are the opaque
    // pixels.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (!opaque[static_cast<std::size_t>(y * 16 + x)])
                b[mask + 62 + static_cast<std::size_t>(y * 4 + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    // A few counters after the icons, the rest zero.
    Put32(b, 2400, seed);
    Put32(b, 2404, 0x20001 + seed % 9);
    return b;
}

}  // namespace arctest
