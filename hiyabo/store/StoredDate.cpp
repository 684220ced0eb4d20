// Writing and reading the stored-date file: one decimal day number, then an empty line (CR LF ends).
#include "StoredDate.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/DateSerial.h"

namespace {

constexpr std::size_t kReadLimit = 256;  // the number is near the start; a huge file is not read whole

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string StoredDatePath(const std::string& snackPath) {
    if (snackPath.size() < 4) return snackPath + ".osd";
    return snackPath.substr(0, snackPath.size() - 4) + ".osd";
}

int WriteStoredDate(const std::string& snackPath) {
    const int today = TodaySerial();
    const std::string path = StoredDatePath(snackPath);
    // Written beside the target and renamed over it, so no reader ever sees a half-written file.
    const std::string temporary = path + ".new" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << today << "\r\n\r\n";
        out.close();
        if (out.fail()) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return 0;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return 0;
    }
    return today;
}

int ReadStoredDate(const std::string& snackPath) {
    const std::string path = StoredDatePath(snackPath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return 0;  // a pipe of that name would block the read
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::string text(kReadLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));

    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i < text.size() && !IsBlank(text[i])) return 0;  // "12abc" is not a number
    if (start < text.size() && text[start] == '+') ++start;
    int value = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
    if (error != std::errc() || end != text.data() + i) return 0;
    return value;
}
