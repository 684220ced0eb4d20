// Start-up, INI reading and the launch of the checker.
#include "CheckerApp.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <filesystem>

#include "ShellOpen.h"
#include "RanvetStrings.h"
#include "common/Dialogs.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace ranvet {

// Turns an INI file in the current directory into a run of the checker: it fills a runtime table,
// lets a window or silent mode confirm, then optionally copies a file and opens the next program.
// RunCheckerApp drives the rest and sets IniPath first, because the readers take their file from
// it. Text values pass through ReadIniText and numbers through ReadIniInt. The CheckerApp object
// carries the path and table between the steps, and the launch depends on the table's AllPresent
// flag.
std::string FindIniPath(const std::string& directory, const std::string& programName) {
    const std::string wanted = programName + ".INI";
    const std::string exact = directory + "/" + wanted;
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    const QString wantedText = QString::fromStdString(wanted);
    std::string match;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Among several names that differ only in case, the smallest in byte order wins, so the
        // result does not depend on the order in which the directory is listed.
        if (QString::fromStdString(name).compare(wantedText, Qt::CaseInsensitive) == 0 &&
            (match.empty() || name < match))
            match = name;
    }
    // With no match the exact path is returned although no such file was found.
    return match.empty() ? exact : directory + "/" + match;
}

std::string ReadIniText(const std::string& iniPath, const std::string& section, const std::string& key,
                        const std::string& def) {
    // 255 bytes counted in CP932, as the Windows buffer held them, never splitting a character; text
    // without a CP932 form is cut at 255 UTF-8 bytes on a character boundary.
    std::string value = platform::ReadProfileString(iniPath, section, key, def);
    bool lossy = false;
    const std::string ansi = platform::ToCp932(value, &lossy);
    if (ansi.size() <= kMaxIniBytes) return value;
    if (!lossy) return platform::FromCp932(platform::CutCp932(ansi, kMaxIniBytes).bytes);
    // value[n] is the first byte left out. If it continues a character, the cut moves back to that
    // character's lead byte: a three-byte character starting at 253 is dropped whole and 253 bytes
    // remain.
    std::size_t n = kMaxIniBytes;
    while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
    return value.substr(0, n);
}

int ReadIniInt(const std::string& iniPath, const std::string& section, const std::string& key, int def) {
    // A key that is not there gives the default; a marker default tells "missing" from "empty".
    const std::string kMissing = "\x01";
    const std::string text = platform::ReadProfileString(iniPath, section, key, kMissing);
    if (text == kMissing) return def;
    std::size_t at = text.find_first_not_of(" \t");
    // A value that is present but blank gives 0, not the default.
    if (at == std::string::npos) return 0;
    const bool negative = text[at] == '-';
    if (negative || text[at] == '+') ++at;
    long long value = 0;
    // Stops at the first non-digit, so "12ab" gives 12. It also stops once the value passes
    // INT_MAX, so a long run of digits cannot overflow the long long.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= INT_MAX) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (value > INT_MAX) value = INT_MAX;
    // The limit is applied before the sign, so the lowest result is -INT_MAX, not INT_MIN.
    return static_cast<int>(negative ? -value : value);
}

void LoadRuntimeTable(CheckerApp& app) {
    // Keeps the number as the INI gives it, even when the table ends up with fewer rows; zero or a
    // negative number reads no rows.
    app.RuntimeCount = ReadIniInt(app.IniPath, kIniSection, "NumbersOfDlls", 0);
    // Rows past the 32nd would be refused by the table, so they are not read at all.
    for (int i = 1; i <= app.RuntimeCount && app.Table.Entries.size() < kMaxRuntimes; ++i) {
        const std::string key = std::to_string(i);
        const std::string files = ReadIniText(app.IniPath, "Dlls", key, "");
        const std::string name = ReadIniText(app.IniPath, "Runtimes", key, "");
        AddRuntime(app.Table, MakeRuntimeEntry(name, files));
    }
}

// Only the last suffix is removed, so "tool.v2.exe" gives "tool.v2". RunCheckerApp also looks for
// the INI file under this name.
std::string MessageCaption() {
    return QFileInfo(QString::fromStdString(platform::ProgramName())).completeBaseName().toStdString();
}

std::string DownloadAddress(const CheckerApp& app, int row) {
    // Table rows count from 0 and INI keys from 1: row 0 reads key "1".
    return ReadIniText(app.IniPath, "Urls", std::to_string(row + 1), "");
}

void ShowSelectMessage(int stringId) { ShowMessage(LoadRanvetString(stringId), MessageCaption()); }

ExecuteLinkParts SplitExecuteLink(const std::string& value) {
    const auto comma = value.find(',');
    if (comma == std::string::npos) return {"", value};
    // Only the first comma separates, so "a, b,c" gives the source "a" and the target "b,c".
    return {TrimBlanks(value.substr(0, comma)), TrimBlanks(value.substr(comma + 1))};
}

bool LaunchExecuteLink(const CheckerApp& app) {
    const std::string link = ReadIniText(app.IniPath, kIniSection, "ExecuteLink", "");
    const auto [source, target] = SplitExecuteLink(link);
    // Looks for the comma itself because an empty source does not tell the cases apart: ",b" has
    // one too, yet it asks for a copy.
    if (link.find(',') != std::string::npos) {
        if (target.empty()) return false;
        const std::string sourcePath = LocalPath(source);
        std::error_code ec;
        if (!fs::is_regular_file(sourcePath, ec)) {
            ShowMessage(CopySourceMissingMessage(source), MessageCaption());
            return false;
        }
        // Written beside the target and renamed in, with the source's permission bits: a program stays
        // executable. A failed copy launches nothing, not even an older file left under the target's name.
        const auto keepMode = [&](const std::string& temp) -> std::string {
            struct stat st {};
            // The mask passes on only the read, write and execute bits, not set-user-ID,
            // set-group-ID or sticky. A non-empty return reports failure.
            if (::stat(sourcePath.c_str(), &st) != 0 || ::chmod(temp.c_str(), st.st_mode & 0777) != 0)
                return "chmod";
            return "";
        };
        if (!platform::CopyFileSafely(sourcePath, LocalPath(target), keepMode).empty()) {
            ShowMessage(CopyFailedMessage(source, target), MessageCaption());
            return false;
        }
    }
    if (target.empty()) return false;
    if (!ShellOpen(target)) {
        ShowMessage(LaunchFailedMessage(target), MessageCaption());
        return false;
    }
    return true;
}

int RunCheckerApp(const std::function<bool(CheckerApp&)>& showMainWindow) {
    CheckerApp app;
    app.IniPath = FindIniPath(QDir::currentPath().toStdString(), MessageCaption());
    LoadRuntimeTable(app);
    bool confirmed = false;
    // Any non-zero SilentMode skips the window, but only with everything present; otherwise the
    // window shows even in a silent run.
    if (ReadIniInt(app.IniPath, kIniSection, "SilentMode", 0) != 0 && app.Table.AllPresent) {
        confirmed = true;
    } else {
        confirmed = showMainWindow(app);
    }
    // AllPresent is tested here as well because the window can be confirmed while a runtime is
    // missing. The launch result does not change the exit status.
    if (confirmed && app.Table.AllPresent) LaunchExecuteLink(app);
    return 0;
}

}  // namespace ranvet
