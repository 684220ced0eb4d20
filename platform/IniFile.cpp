// INI reading and writing with the semantics of the Windows profile functions.
#include "IniFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "Cp932.h"
#include "ProgramInfo.h"
#include "SafeFile.h"

namespace platform {
namespace {

constexpr std::size_t kMaxValueBytes = 1023;
constexpr std::int64_t kMaxFileBytes = 16 << 20;  // a settings file is a few hundred bytes

std::string Trim(std::string_view s) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The file's lines; nothing when it exists but is no regular file of a sane size (a pipe, a device),
// and no lines when it is missing.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return lines;
    std::optional<std::string> bytes = ReadRegularFile(path, kMaxFileBytes);
    if (!bytes) return std::nullopt;
    std::string text = DecodeUtf8OrCp932(*bytes);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// "[name]" -> name; otherwise nullopt-like empty result with ok=false.
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    std::size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(std::string_view(t).substr(1, close - 1));
    return true;
}

bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(std::string_view(t).substr(0, eq));
    value = Trim(std::string_view(t).substr(eq + 1));
    return true;
}

// Cuts a value to the 1023 bytes a profile buffer holds, counted in CP932 as Windows would,
// never splitting a character.
std::string CutValue(std::string value) {
    bool lossy = false;
    std::string ansi = ToCp932(value, &lossy);
    if (ansi.size() <= kMaxValueBytes) return value;
    if (!lossy) return FromCp932(CutCp932(ansi, kMaxValueBytes).bytes);
    std::size_t n = std::min(value.size(), kMaxValueBytes);
    while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
    return value.substr(0, n);
}

// The reader trims blanks and tabs around a value and strips one pair of quotes, so a value that starts
// or ends with one of them is written in quotes to come back as it was (a folder " x " stays " x ").
std::string QuoteIfTrimmed(const std::string& value) {
    auto kept = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    if (value.empty() || (!kept(value.front()) && !kept(value.back()))) return value;
    return "\"" + value + "\"";
}

}  // namespace

namespace {

// The files read under a ProfileReadScope of this thread, by path; nothing while none is alive.
thread_local std::map<std::string, std::optional<std::vector<std::string>>>* t_readFiles = nullptr;
thread_local int t_readScopes = 0;

std::optional<std::vector<std::string>> ReadLinesForReading(const std::string& path) {
    if (!t_readFiles) return ReadLines(path);
    auto found = t_readFiles->find(path);
    if (found == t_readFiles->end()) found = t_readFiles->emplace(path, ReadLines(path)).first;
    return found->second;
}

}  // namespace

ProfileReadScope::ProfileReadScope() {
    if (t_readScopes++ == 0) t_readFiles = new std::map<std::string, std::optional<std::vector<std::string>>>;
}

ProfileReadScope::~ProfileReadScope() {
    if (--t_readScopes == 0) {
        delete t_readFiles;
        t_readFiles = nullptr;
    }
}

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& def) {
    std::string current, k, v;
    bool inSection = false;
    for (const auto& line : ReadLinesForReading(path).value_or(std::vector<std::string>{})) {
        if (SectionName(line, current)) {
            inSection = EqualsNoCase(current, section);
            continue;
        }
        if (inSection && KeyValue(line, k, v) && EqualsNoCase(k, key)) {
            // Windows strips one pair of surrounding quotes.
            if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
                v = v.substr(1, v.size() - 2);
            return CutValue(v);
        }
    }
    return def;
}

namespace {

// Sets `key`=`value` in `section` of the file's lines, keeping every other line.
void SetKey(std::vector<std::string>& lines, const std::string& section, const std::string& key,
            const std::string& value) {
    const std::string stored = QuoteIfTrimmed(value);
    std::string current, k, v;
    bool inSection = false, found = false, done = false;
    std::size_t insertAt = lines.size();
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        if (SectionName(lines[i], current)) {
            if (inSection) { done = true; break; }
            inSection = EqualsNoCase(current, section);
            if (inSection) { found = true; insertAt = i + 1; }
            continue;
        }
        if (!inSection) continue;
        if (KeyValue(lines[i], k, v) && EqualsNoCase(k, key)) {
            lines[i] = k + "=" + stored;
            done = true;
            insertAt = std::string::npos;
        } else if (!Trim(lines[i]).empty()) {
            insertAt = i + 1;  // new keys go after the section's last non-empty line
        }
    }
    if (insertAt != std::string::npos) {
        if (found) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), key + "=" + stored);
        } else {
            lines.push_back("[" + section + "]");
            lines.push_back(key + "=" + stored);
        }
    }
}

}  // namespace

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    return WriteProfileStrings(path, section, {{key, value}});
}

bool WriteProfileStrings(const std::string& path, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& keyValues) {
    if (t_readFiles) t_readFiles->erase(path);  // what is written is read anew
    std::optional<std::vector<std::string>> read = ReadLines(path);
    if (!read) return false;  // never replace a file that could not be read with a few keys
    for (const auto& [key, value] : keyValues) SetKey(*read, section, key, value);
    std::string text;
    for (const auto& line : *read) text += line + "\n";
    return WriteFileSafely(path, text).empty();
}

}  // namespace platform

namespace {
std::string g_iniPath;
std::string g_iniSection;
}  // namespace

void IniSetFile(const std::string& path, const std::string& section) {
    std::string name = platform::ProgramName();
    std::string stem = std::filesystem::path(name).stem().string();
    g_iniPath = path.empty() ? platform::UserSettingsDirectory() + "/" + stem + ".ini" : path;
    g_iniSection = section.empty() ? stem : section;
}

std::string IniReadString(const std::string& key, const std::string& def) {
    return platform::ReadProfileString(g_iniPath, g_iniSection, key, def);
}

bool IniWriteString(const std::string& key, const std::string& value) {
    return platform::WriteProfileString(g_iniPath, g_iniSection, key, value);
}

bool IniWriteStrings(const std::vector<std::pair<std::string, std::string>>& keyValues) {
    return platform::WriteProfileStrings(g_iniPath, g_iniSection, keyValues);
}

std::string IniCurrentFile() { return g_iniPath; }
