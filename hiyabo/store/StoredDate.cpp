// Writing and reading the stored-date file: one decimal day number, then an empty line (CR LF ends).
#include "StoredDate.h"

#include <charconv>
#include <filesystem>
#include <optional>

#include "common/DateSerial.h"
#include "platform/SafeFile.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The day number, then an empty line.
std::string StoredDateText(int day) { return std::to_string(day) + "\r\n\r\n"; }

}  // namespace

bool IsStoredDateName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".osd";
}

std::string StoredDatePath(const std::string& snackPath) {
    if (snackPath.size() < 4) return snackPath + ".osd";
    return snackPath.substr(0, snackPath.size() - 4) + ".osd";
}

int WriteStoredDate(const std::string& snackPath) {
    const int today = TodaySerial();
    // Written beside the target, synced and renamed over it: no reader ever sees a half-written file,
    // and the day survives a power loss before the caller deletes the shelf copy.
    return platform::WriteFileSafely(StoredDatePath(snackPath), StoredDateText(today)).empty() ? today : 0;
}

int StageStoredDate(const std::string& snackPath, platform::StagedFile& staged) {
    const int today = TodaySerial();
    return staged.Write(StoredDatePath(snackPath), StoredDateText(today)).empty() ? today : 0;
}

int ReadStoredDate(const std::string& snackPath) {
    // Only the start of a regular file: a pipe of that name would block the read, a device never end.
    const std::optional<std::string> head =
        platform::ReadRegularFileStart(StoredDatePath(snackPath), static_cast<std::size_t>(kStoredDateReadBytes));
    if (!head) return 0;
    const std::string& text = *head;

    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i < text.size() && !IsBlank(text[i])) return 0;  // "12abc" is not a number
    // A number that runs into the end of a full buffer may go on in the file: not read as a shorter one.
    if (i == text.size() && text.size() == static_cast<std::size_t>(kStoredDateReadBytes)) return 0;
    if (start < text.size() && text[start] == '+') ++start;
    int value = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
    if (error != std::errc() || end != text.data() + i) return 0;
    return value;
}

std::string SnackSharingStoredDate(const std::string& snackPath) {
    if (snackPath.size() < 4) return "";
    const std::string stem = snackPath.substr(0, snackPath.size() - 4);
    // Only ".pac" files are snacks, so the owners of one stored-date file differ in the letter case of
    // that extension alone: eight spellings to look at, no folder scan.
    for (int variant = 0; variant < 8; ++variant) {
        std::string candidate = stem + ".";
        candidate += (variant & 1) ? 'P' : 'p';
        candidate += (variant & 2) ? 'A' : 'a';
        candidate += (variant & 4) ? 'C' : 'c';
        if (candidate == snackPath) continue;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) continue;
        if (platform::SameFile(candidate, snackPath)) continue;  // one file under two spellings
        return std::filesystem::path(candidate).filename().string();
    }
    return "";
}

std::string StoredDateClashMessage(const std::string& name, const std::string& other) {
    return "「" + name + "」は「" + other + "」と保存日ファイル「" +
           std::filesystem::path(StoredDatePath(name)).filename().string() +
           "」を共有してしまうため、この部屋には入れられません。\r\n元のおやつはそのまま残っています。";
}
