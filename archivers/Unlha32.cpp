// libunlha32.so: the LHA archiver library; lists and extracts through libarchive, packs with our -lh5- encoder.
#include "ArcCommon.h"
#include "LhaHeaders.h"
#include "LhaWriter.h"
#include "platform/Cp932.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#define ARC_EXPORT extern "C" __attribute__((visibility("default")))

namespace arc {
namespace {

constexpr unsigned short kVersion = 100;

struct Parsed {
    std::string command;
    std::vector<std::string> switches;
    std::vector<std::string> args;
};

// Command word, then switches ("-x", unquoted), then the arguments.
Parsed Split(const char* commandLine) {
    Parsed p;
    CommandLine cl = ParseCommandLine(commandLine ? commandLine : "");
    for (std::size_t i = 0; i < cl.words.size(); ++i) {
        const std::string& w = cl.words[i];
        if (i == 0)
            p.command = w;
        else if (!cl.quoted[i] && w.size() > 1 && w[0] == '-' && p.args.empty())
            p.switches.push_back(w);
        else
            p.args.push_back(w);
    }
    for (char& c : p.command) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p;
}

std::string Ratio(std::uint64_t packed, std::int64_t original) {
    char buf[32];
    double r = original > 0 ? 100.0 * static_cast<double>(packed) / static_cast<double>(original) : 100.0;
    std::snprintf(buf, sizeof buf, "%.1f%%", r);
    return buf;
}

int List(const std::vector<std::string>& args, std::string& out) {
    if (args.empty()) {
        out += "No archive given\n";
        return 1;
    }
    const std::string& path = args[0];
    std::vector<std::string> patterns(args.begin() + 1, args.end());
    std::vector<LhaHeaderInfo> headers = ScanLhaHeaders(path);
    struct Row {
        MemberInfo info;
        const LhaHeaderInfo* header = nullptr;
    };
    std::vector<Row> rows;
    std::vector<std::string> skipped;
    std::size_t index = 0;
    std::vector<std::pair<MemberInfo, std::size_t>> all;
    ReadHandlers h;
    h.onMember = [&](const MemberInfo& m) {
        all.push_back({m, index++});
        return false;
    };
    ReadResult r = ReadArchive(path, ArchiveFormat::Lha, h);
    if (!r.opened) {
        out += "Cannot read the archive " + path + ": " + r.error + "\n";
        return 1;
    }
    bool headersFit = headers.size() == all.size();
    for (auto& [m, i] : all) {
        if (!m.regular || !MatchesAnyPattern(patterns, m.name)) continue;
        if (m.size < 0 || m.size > kMaxMemberSize || !PlainFileName(m.name) || !m.nameOk) {
            skipped.push_back(m.name);
            continue;
        }
        rows.push_back({m, headersFit ? &headers[i] : nullptr});
    }
    std::string shownPath = path;  // a line break inside the path would move the first name off line 6
    for (char& c : shownPath)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    out += "Listing of archive : " + shownPath + "\n";
    out += "\n";
    out += "  Name\n";
    out += "  Original     Packed   Ratio  Date       Time      Method  CRC   Attr\n";
    out += "------------ ---------- ------ ---------- -------- ------- ----- ----\n";
    if (rows.empty()) {
        out += "no file\n";
    } else {
        std::uint64_t totalPacked = 0;
        std::int64_t totalSize = 0;
        for (const Row& row : rows) {
            std::uint64_t packed = row.header ? row.header->packed : static_cast<std::uint64_t>(row.info.size);
            char crc[8] = "----";
            if (row.header) std::snprintf(crc, sizeof crc, "%04X", row.header->crc);
            std::string method = row.header ? row.header->method : "?";
            for (char& c : method)
                if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) c = '?';
            char line[160];
            std::snprintf(line, sizeof line, "%12lld %10llu %6s %s %s %s %s a---\n",
                          static_cast<long long>(row.info.size), static_cast<unsigned long long>(packed),
                          Ratio(packed, row.info.size).c_str(), DateWord(row.info.mtime).c_str(),
                          TimeWord(row.info.mtime).c_str(), method.c_str(), crc);
            std::string shown = row.info.name;  // a line break inside a name would break the layout
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20) c = '?';
            out += shown + "\n";
            out += line;
            totalPacked += packed;
            totalSize += row.info.size;
        }
        char sum[160];
        std::snprintf(sum, sizeof sum, "%12lld %10llu %6s  %zu file(s)\n", static_cast<long long>(totalSize),
                      static_cast<unsigned long long>(totalPacked), Ratio(totalPacked, totalSize).c_str(),
                      rows.size());
        out += "------------ ---------- ------\n";
        out += sum;
    }
    for (const std::string& s : skipped) out += "Skipped " + s + " (implausible header)\n";
    if (!r.complete) out += "The archive is damaged: " + r.error + "\n";
    return (r.complete && skipped.empty()) ? 0 : 1;
}

std::string FoldAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// True when a CP932 name holds "\" or "/" as a character of its own: readers take it as a folder
// separator (the converter gives "\" for a yen sign without calling it a loss).
bool HasSeparatorByte(const std::string& cp932) {
    for (std::size_t i = 0; i < cp932.size();) {
        auto b = static_cast<unsigned char>(cp932[i]);
        std::size_t w = platform::Cp932CharLength(b);
        if (w == 1 && (b == '\\' || b == '/')) return true;
        i += w;
    }
    return false;
}

// Reads the written archive back through the reader that extracts it and marks every member whose
// data does not come back byte for byte (or that is missing); false when the archive cannot be read.
bool ReadBack(const std::string& path, const std::vector<const LhaMember*>& order, std::vector<bool>& bad) {
    bad.assign(order.size(), true);
    std::size_t index = 0, offset = 0;
    bool same = false;
    ReadHandlers h;
    h.onMember = [&](const MemberInfo& m) {
        same = index < order.size() && m.regular && m.size == static_cast<std::int64_t>(order[index]->content.size());
        offset = 0;
        return true;
    };
    h.onData = [&](const void* p, std::size_t n) {
        const std::vector<std::uint8_t>& want = order[index]->content;
        if (!same || offset + n > want.size() || std::memcmp(want.data() + offset, p, n) != 0) same = false;
        offset += n;
        return same;
    };
    h.onDone = [&](const MemberInfo&, bool ok, const std::string&) {
        if (index < order.size()) bad[index] = !(ok && same && offset == order[index]->content.size());
        ++index;
    };
    ReadResult r = ReadArchive(path, ArchiveFormat::Lha, h);
    return r.opened && r.complete && index == order.size();
}

int Add(std::vector<std::string> args, std::string& out) {
    if (args.empty()) {
        out += "No archive given\n";
        return 1;
    }
    std::string archivePath = args[0];
    std::string base;
    TakeFolder(args, base);
    std::vector<std::string> patterns(args.begin() + 1, args.end());
    if (patterns.empty()) patterns.push_back("*.*");

    // Files of the base folder (not its subfolders) that match, in name order; never the archive itself.
    struct stat self{};
    bool archiveExists = stat(archivePath.c_str(), &self) == 0;
    std::vector<std::string> names;
    if (DIR* d = opendir(base.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == ".." || !MatchesAnyPattern(patterns, n)) continue;
            struct stat st{};
            std::string full = base + n;
            if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (archiveExists && st.st_dev == self.st_dev && st.st_ino == self.st_ino) continue;
            names.push_back(n);
        }
        closedir(d);
    } else {
        out += "Cannot read the folder " + base + "\n";
        return 1;
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        out += "No file matches\n";
        return 1;
    }

    int problems = 0;
    std::vector<LhaMember> members;
    std::vector<std::string> keys;  // folded UTF-8 stored names of the new members
    for (const std::string& n : names) {
        bool lossy = false;
        std::string stored = platform::ToCp932(n, &lossy);
        std::vector<std::uint8_t> data;
        struct stat st{};
        if (lossy || !platform::IsValidUtf8(n) || platform::FromCp932(stored) != n || HasSeparatorByte(stored)) {
            out += "Skipped " + n + " (name has no Shift-JIS form)\n";
            ++problems;
            continue;
        }
        if (stat((base + n).c_str(), &st) != 0 || st.st_size > kMaxMemberSize || !ReadWhole(base + n, data)) {
            out += "Cannot read " + n + "\n";
            ++problems;
            continue;
        }
        members.push_back({stored, std::move(data), st.st_mtime});
        keys.push_back(FoldAscii(n));
    }
    if (problems) {  // a caller may delete the packed files afterwards: pack all or nothing
        out += "Nothing was written\n";
        return 1;
    }

    // Members already in the archive stay, unless a new file of the same name replaces them.
    std::vector<LhaMember> kept;
    struct stat ast{};
    if (stat(archivePath.c_str(), &ast) == 0) {
        bool bad = false;
        LhaMember current;
        ReadHandlers h;
        h.onMember = [&](const MemberInfo& m) {
            if (!m.regular) return false;
            // A name that is not text cannot be stored again as it was.
            if (m.size < 0 || m.size > kMaxMemberSize || !m.nameOk) {
                bad = true;
                return false;
            }
            current = LhaMember{platform::ToCp932(m.name), {}, m.mtime};
            return std::find(keys.begin(), keys.end(), FoldAscii(m.name)) == keys.end();
        };
        h.onData = [&](const void* p, std::size_t n) {
            auto b = static_cast<const std::uint8_t*>(p);
            current.content.insert(current.content.end(), b, b + n);
            return true;
        };
        h.onDone = [&](const MemberInfo&, bool ok, const std::string&) {
            if (!ok) bad = true;
            kept.push_back(std::move(current));
        };
        ReadResult r = ReadArchive(archivePath, ArchiveFormat::Lha, h);
        if (!r.opened || !r.complete || bad) {
            out += "The existing archive " + archivePath + " cannot be read; it was left unchanged\n";
            return 1;
        }
    }

    // Members are independent: encode them on all cores, then join them in order.
    std::vector<const LhaMember*> order;
    for (const LhaMember& m : kept) order.push_back(&m);
    for (const LhaMember& m : members) order.push_back(&m);
    std::vector<std::vector<std::uint8_t>> encoded(order.size());
    std::atomic<std::size_t> nextIndex{0};
    std::atomic<int> encodedCount{0};
    CommandProgress progress;
    // A member that cannot be encoded (out of memory) stays empty and fails the command below; an
    // exception must not leave a thread, nor the main thread while the others still run.
    auto worker = [&] {
        for (std::size_t i; !progress.Stopped() && (i = nextIndex++) < order.size();) {
            try {
                encoded[i] = EncodeLhaMember(*order[i]);
            } catch (const std::exception&) {
                encoded[i].clear();
            }
            progress.Report(++encodedCount, static_cast<int>(order.size()));
        }
    };
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, order.size()));
    RunOnThreads(threads, worker);
    if (progress.Stopped()) {
        out += "Stopped; nothing was written\n";
        return 1;
    }

    std::vector<std::uint8_t> archive;
    for (std::size_t i = 0; i < order.size(); ++i) {
        bool isNew = i >= kept.size();
        if (encoded[i].empty()) {
            out += "Cannot pack " + (isNew ? names[i - kept.size()] : platform::FromCp932(order[i]->storedName)) + "\n";
            ++problems;
            continue;
        }
        if (isNew) out += "Packed " + names[i - kept.size()] + "\n";
        archive.insert(archive.end(), encoded[i].begin(), encoded[i].end());
    }
    if (problems) {
        out += "Nothing was written\n";
        return 1;
    }
    archive.push_back(0);  // end of archive

    // Callers may delete the packed files after success: before the archive replaces the old one, every
    // member is read back through our own reader. A packed member that does not come back is stored as
    // it is instead; if the archive still does not read back, nothing is written.
    std::string error;
    std::string temp;
    for (int attempt = 0; attempt < 2; ++attempt) {
        temp = WriteTempBeside(archivePath, archive.data(), archive.size(), error);
        if (temp.empty()) {
            out += "Cannot write " + archivePath + ": " + error + "\n";
            return 1;
        }
        std::vector<bool> bad;
        bool readable = ReadBack(temp, order, bad);
        if (readable && std::find(bad.begin(), bad.end(), true) == bad.end()) break;
        unlink(temp.c_str());
        temp.clear();
        if (attempt == 1) break;
        archive.clear();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (bad[i]) {
                const LhaMember& m = *order[i];
                encoded[i] = BuildLhaMember(m.storedName, "-lh0-", m.content,
                                            static_cast<std::uint32_t>(m.content.size()), Crc16(m.content), m.mtime);
            }
            archive.insert(archive.end(), encoded[i].begin(), encoded[i].end());
        }
        archive.push_back(0);
    }
    if (temp.empty()) {
        out += "The new archive did not read back as packed; nothing was written\n";
        return 1;
    }
    if (rename(temp.c_str(), archivePath.c_str()) != 0) {
        out += "Cannot write " + archivePath + ": " + std::strerror(errno) + "\n";
        unlink(temp.c_str());
        return 1;
    }
    out += std::to_string(members.size()) + " file(s) packed into " + archivePath + "\n";
    return 0;
}

int Run(const char* commandLine, std::string& out) {
    Parsed p = Split(commandLine);
    if (p.command == "v" || p.command == "l") return List(p.args, out);
    if (p.command == "e" || p.command == "x") {
        if (p.args.empty()) {
            out += "No archive given\n";
            return 1;
        }
        std::string folder;
        TakeFolder(p.args, folder);
        std::vector<std::string> patterns(p.args.begin() + 1, p.args.end());
        const bool exact = std::find(p.switches.begin(), p.switches.end(), kExactNamesSwitch) != p.switches.end();
        return ExtractMembers(p.args[0], ArchiveFormat::Lha, folder, patterns, out, exact);
    }
    if (p.command == "a") return Add(p.args, out);
    out += "Unknown command: " + p.command + "\n";
    return 1;
}

}  // namespace
}  // namespace arc

ARC_EXPORT int Unlha(void* /*window*/, const char* commandLine, char* output, unsigned int outputSize) {
    return arc::RunLibraryCommand(arc::Run, commandLine, output, outputSize);
}

ARC_EXPORT unsigned short UnlhaGetVersion(void) { return arc::kVersion; }

// The next commands on the calling thread report each member done to `proc`, which returns 0 to stop
// the command (an "a" then writes nothing); nullptr reports nothing.
ARC_EXPORT void UnlhaSetProgress(arc::ProgressProc proc, void* context) { arc::SetThreadProgress(proc, context); }

ARC_EXPORT int UnlhaCheckArchive(const char* fileName, int mode) {
    return arc::CheckArchiveFile(fileName, mode, arc::ArchiveFormat::Lha);
}
