// libunzip32.so: the ZIP archiver library (list and extract) over libarchive.
#include "ArcCommon.h"

#include <sys/stat.h>

#include <cstdio>

// Exports C functions that list or unpack ZIP archives from a text command line. UnZip hands Run
// and the caller's buffer to RunLibraryCommand; Run sorts the words into a command, a switch and
// arguments, then calls List or ExtractMembers. List gathers members in a callback while
// ReadArchive runs and formats the table only afterwards. The text grows in one string passed down
// by reference.
#define ARC_EXPORT extern "C" __attribute__((visibility("default")))

namespace arc {
namespace {

constexpr unsigned short kVersion = 100;
constexpr std::size_t kColumnWidth = 66;  // the listing's columns after the name, always this wide
constexpr std::size_t kNameWidth = 24;

std::string Columns(std::int64_t size, std::time_t mtime, unsigned mode) {
    char buf[128];
    // The mask drops the file type bits and keeps the permission bits: 0100644 prints as 0644.
    std::snprintf(buf, sizeof buf, "%12lld  %s %s  %04o", static_cast<long long>(size), DateWord(mtime).c_str(),
                  TimeWord(mtime).c_str(), mode & 07777u);
    std::string s = buf;
    s.resize(kColumnWidth, ' ');
    s[0] = ' ';  // keep a blank between the name and the size even when the size is very long
    return s;
}

int List(const std::vector<std::string>& args, std::string& out) {
    if (args.empty()) {
        out += "No archive given\n";
        return 1;
    }
    const std::string& path = args[0];
    std::vector<std::string> patterns(args.begin() + 1, args.end());
    std::vector<MemberInfo> rows;
    std::vector<std::string> skipped;
    ReadHandlers h;
    // Each path returns false, as the listing needs only the member's header fields. Members that
    // are not regular files or match no pattern vanish silently, while implausible ones go to
    // skipped and make the result 1.
    h.onMember = [&](const MemberInfo& m) {
        if (!m.regular || !MatchesAnyPattern(patterns, m.name)) return false;
        if (m.size < 0 || m.size > kMaxMemberSize || !PlainFileName(m.name) || !m.nameOk)
            skipped.push_back(m.name);
        else
            rows.push_back(m);
        return false;
    };
    ReadResult r = ReadArchive(path, ArchiveFormat::Zip, h);
    if (!r.opened) {
        out += "Cannot read the archive " + path + ": " + r.error + "\n";
        return 1;
    }
    std::string head = "Name";
    head.resize(kNameWidth, ' ');
    out += head + "        Length  Date       Time      Mode\n";
    // The rule is 24 + 1 + 65 = 90 characters, the same as a padded name plus the 66 of Columns,
    // whose first character is blank.
    out += std::string(kNameWidth, '=') + " " + std::string(kColumnWidth - 1, '=') + "\n";
    std::int64_t total = 0;
    for (const MemberInfo& m : rows) {
        std::string name = m.name;
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // turn into '?'.
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        // Longer names are not cut; they push their columns to the right.
        if (name.size() < kNameWidth) name.resize(kNameWidth, ' ');
        out += name + Columns(m.size, m.mtime, m.mode) + "\n";
        total += m.size;
    }
    out += std::string(kNameWidth, '-') + " " + std::string(kColumnWidth - 1, '-') + "\n";
    char sum[96];
    std::snprintf(sum, sizeof sum, "%12lld bytes in %zu files\n", static_cast<long long>(total), rows.size());
    out += sum;
    for (const std::string& s : skipped) out += "Skipped " + s + " (implausible header)\n";
    // Rows read before the damage are still listed above.
    if (!r.complete) out += "The archive is damaged: " + r.error + "\n";
    return (r.complete && skipped.empty()) ? 0 : 1;
}

int Run(const char* commandLine, std::string& out) {
    CommandLine cl = ParseCommandLine(commandLine ? commandLine : "");
    std::string command;
    std::vector<std::string> args;
    bool exact = false;
    for (std::size_t i = 0; i < cl.words.size(); ++i) {
        const std::string& w = cl.words[i];
        // Only unquoted words before the first argument can be switches. In "-l a.zip -x", the
        // last word comes after a.zip and so becomes a pattern.
        bool isSwitch = !cl.quoted[i] && w.size() > 1 && w[0] == '-' && args.empty();
        if (isSwitch && command.empty() && (w == "-l" || w == "-e" || w == "-v" || w == "-x"))
            command = w;
        else if (isSwitch && w == kExactNamesSwitch)
            exact = true;
        else if (!isSwitch)
            args.push_back(w);
    }
    if (command == "-l" || command == "-v") return List(args, out);
    if (command == "-e" || command == "-x") {
        if (args.empty()) {
            out += "No archive given\n";
            return 1;
        }
        std::string folder;
        TakeFolder(args, folder);
        std::vector<std::string> patterns(args.begin() + 1, args.end());
        return ExtractMembers(args[0], ArchiveFormat::Zip, folder, patterns, out, exact);
    }
    out += "Unknown command\n";
    return 1;
}

}  // namespace
}  // namespace arc

ARC_EXPORT int UnZip(void* /*window*/, const char* commandLine, char* output, unsigned int outputSize) {
    return arc::RunLibraryCommand(arc::Run, commandLine, output, outputSize);
}

ARC_EXPORT unsigned short UnZipGetVersion(void) { return arc::kVersion; }

ARC_EXPORT int UnZipCheckArchive(const char* fileName, int mode) {
    return arc::CheckArchiveFile(fileName, mode, arc::ArchiveFormat::Zip);
}
