// The association key store: a text file of keys and string values, read whole and rewritten whole beside itself.
#include "KeyStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "SafeFile.h"

namespace platform {
namespace {

// File layout: the header line, then per key a line "K<tab>path" followed by its values "V<tab>name<tab>text".
// Tabs, line breaks and "%" inside names and texts are written as %09, %0A, %0D and %25.
// Reading is lenient so that a hand-edited store loses nothing: CR LF line ends count as LF, and every other
// line (blank, a comment, a line of a later version, a damaged line) is kept as it is, beside the key it
// followed, and written back.
constexpr const char* kHeader = "hiyabo keys 1";
constexpr std::int64_t kMaxStoreBytes = 1 << 20;

struct Key {
    std::string path;                                         // as first written
    std::vector<std::pair<std::string, std::string>> values;  // name, text
    std::vector<std::string> kept;                            // lines after it that are not its values
};

struct Store {
    std::vector<std::string> before;  // lines above the header
    std::map<std::string, Key> keys;  // by lower-case path
    std::vector<std::string> kept;    // a damaged key line and the lines up to the next key
};

// How the store file was found.
enum class StoreState {
    Readable,   // read as a whole (or not there yet): writes go ahead
    Foreign,    // a regular file that is not a store of ours (no header, too large): moved aside before a write
    Unreadable  // no regular file, or reading failed: never written over
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return s;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The names of a key path; nothing when one of them is empty.
std::optional<std::vector<std::string>> SplitKey(const std::string& key) {
    std::vector<std::string> names;
    if (key.empty()) return names;
    std::size_t start = 0;
    while (true) {
        std::size_t end = key.find('\\', start);
        std::string name = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.empty()) return std::nullopt;
        names.push_back(std::move(name));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\t': out += "%09"; break;
            case '\n': out += "%0A"; break;
            case '\r': out += "%0D"; break;
            case '%': out += "%25"; break;
            default: out += c;
        }
    }
    return out;
}

// The text of an escaped name or value. A "%" that starts none of our escapes was written by hand and
// means itself ("%1" in a command); it is written back as "%25".
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string code = text[i] == '%' ? text.substr(i + 1, 2) : "";
        if (code == "09") out += '\t';
        else if (code == "0A") out += '\n';
        else if (code == "0D") out += '\r';
        else if (code == "25") out += '%';
        else {
            out += text[i];
            continue;
        }
        i += 2;
    }
    return out;
}

// The lines of a text, without their LF or CR LF (and CRs before it, which a line written back would lose).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

bool Blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// Parses the store text; false when it is not a store of ours (no header line above its first key).
bool Parse(const std::string& text, Store& store) {
    bool headerSeen = false;
    Key* current = nullptr;
    std::vector<std::string>* keep = &store.before;
    for (std::string& line : Lines(text)) {
        if (!headerSeen) {
            if (line == kHeader) {
                headerSeen = true;
                keep = &store.kept;
            } else if (Blank(line) || line[0] == '#' || line[0] == ';') {
                keep->push_back(std::move(line));
            } else {
                return false;
            }
            continue;
        }
        const bool tagged = line.size() >= 2 && line[1] == '\t';
        if (tagged && line[0] == 'K') {
            const std::string path = Unescape(line.substr(2));
            if (!path.empty() && SplitKey(path)) {
                Key& key = store.keys[Lower(path)];
                if (key.path.empty()) key.path = path;  // a key listed twice gathers its values in one place
                current = &key;
                keep = &key.kept;
                continue;
            }
            // A key line we cannot read: neither it nor the values after it belong to the key above.
            current = nullptr;
            keep = &store.kept;
        } else if (tagged && line[0] == 'V' && current) {
            const std::string rest = line.substr(2);
            const std::size_t tab = rest.find('\t');
            if (tab != std::string::npos) {
                current->values.emplace_back(Unescape(rest.substr(0, tab)), Unescape(rest.substr(tab + 1)));
                continue;
            }
        }
        keep->push_back(std::move(line));
    }
    return true;  // blank lines and comments alone: an empty store
}

// Reads the store. A missing file is an empty store; anything but a whole reading of a store of ours reads
// as empty and says so in `state`.
Store Load(KeyRoot root, StoreState* state = nullptr, std::string* reason = nullptr) {
    const std::string file = KeyStoreFile(root);
    auto report = [&](StoreState s, const std::string& why) {
        if (state) *state = s;
        if (reason) *reason = why;
        return Store{};
    };
    if (state) *state = StoreState::Readable;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        const int error = errno;
        // Missing, or a link to nothing yet: an empty store (a write makes the file the link names).
        if (error == ENOENT) return {};
        return report(StoreState::Unreadable, SystemReasonText(error));
    }
    if (!S_ISREG(st.st_mode)) return report(StoreState::Unreadable, "通常のファイルではありません");
    if (st.st_size > kMaxStoreBytes) return report(StoreState::Foreign, "ファイルが大きすぎます");
    const std::optional<std::string> text = ReadRegularFile(file, kMaxStoreBytes);
    if (!text) return report(StoreState::Unreadable, "読み込めません");
    Store store;
    if (!Parse(*text, store)) return report(StoreState::Foreign, "関連付けの記録の形式ではありません");
    return store;
}

std::string Text(const Store& store) {
    std::string out;
    for (const std::string& line : store.before) out += line + '\n';
    out += std::string(kHeader) + '\n';
    for (const std::string& line : store.kept) out += line + '\n';
    for (const auto& [lower, key] : store.keys) {
        out += "K\t" + Escape(key.path) + '\n';
        for (const auto& [name, text] : key.values) out += "V\t" + Escape(name) + '\t' + Escape(text) + '\n';
        for (const std::string& line : key.kept) out += line + '\n';
    }
    return out;
}

// A free name beside `file` for a store we could not read: the file keeps its content there.
std::string AsideName(const std::string& file) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        const std::string name = file + ".damaged" + (n > 1 ? "-" + std::to_string(n) : "");
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
    }
    return "";
}

// Loads the store for a change: true and the store when it may be written. A file that is not a store of ours is moved
// aside first (it is never written over), one that cannot be read at all is refused.
bool LoadForWriting(KeyRoot root, Store& store) {
    StoreState state = StoreState::Readable;
    store = Load(root, &state);
    if (state == StoreState::Readable) return true;
    if (state == StoreState::Unreadable) return false;
    const std::string file = KeyStoreFile(root);
    const std::string aside = AsideName(file);
    std::error_code ec;
    if (aside.empty()) return false;
    std::filesystem::rename(file, aside, ec);  // the link itself when it is one: its file stays where it is
    return !ec;
}

long Save(KeyRoot root, const Store& store) {
    const std::string text = Text(store);
    if (text.size() > static_cast<std::size_t>(kMaxStoreBytes)) return kKeyWriteFailed;
    const std::string file = KeyStoreFile(root);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    return WriteFileSafely(file, text).empty() ? kKeyOk : kKeyWriteFailed;
}

}  // namespace

std::string UserDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

std::string KeyStoreFile(KeyRoot) { return UserDataHome() + "/hiyabo/classes.keys"; }

std::string KeyStoreProblem(KeyRoot root) {
    StoreState state = StoreState::Readable;
    std::string reason;
    Load(root, &state, &reason);
    const std::string file = KeyStoreFile(root);
    switch (state) {
        case StoreState::Readable: return "";
        case StoreState::Foreign:
            return "関連付けの記録ファイルを読み取れません: " + file + " (" + reason + ")\r\n" +
                   "このファイルは " + AsideName(file) + " に移して残し、新しく記録します。";
        case StoreState::Unreadable:
            return "関連付けの記録ファイルを読み取れないため、関連付けを変更できません: " + file + " (" + reason + ")";
    }
    return "";
}

bool KeyExists(KeyRoot root, const std::string& key) {
    auto names = SplitKey(key);
    if (!names) return false;
    if (names->empty()) return true;
    return Load(root).keys.count(Lower(key)) > 0;
}

std::optional<std::string> ReadKeyValue(KeyRoot root, const std::string& key, const std::string& name) {
    if (!SplitKey(key) || key.empty()) return std::nullopt;
    const Store store = Load(root);
    auto found = store.keys.find(Lower(key));
    if (found == store.keys.end()) return std::nullopt;
    for (const auto& [valueName, text] : found->second.values)
        if (SameName(valueName, name)) return text;
    return std::nullopt;
}

long WriteKeyValue(KeyRoot root, const std::string& key, const std::string& name, const std::string& value) {
    auto names = SplitKey(key);
    if (!names || names->empty()) return kKeyBadPath;
    Store store;
    if (!LoadForWriting(root, store)) return kKeyWriteFailed;
    std::string path;
    for (const std::string& part : *names) {  // the keys above are created with it, as the registry does
        path += (path.empty() ? "" : "\\") + part;
        Key& k = store.keys[Lower(path)];
        if (k.path.empty()) k.path = path;
    }
    Key& target = store.keys[Lower(key)];
    auto existing = std::find_if(target.values.begin(), target.values.end(),
                                 [&](const auto& v) { return SameName(v.first, name); });
    if (existing != target.values.end()) existing->second = value;
    else target.values.emplace_back(name, value);
    return Save(root, store);
}

long DeleteKeyTree(KeyRoot root, const std::string& parent, const std::string& name) {
    if (!SplitKey(parent) || name.empty() || name.find('\\') != std::string::npos) return kKeyBadPath;
    Store store = Load(root);
    if (!parent.empty() && !store.keys.count(Lower(parent))) return kKeyNotFound;
    const std::string key = Lower(parent.empty() ? name : parent + "\\" + name);
    if (!store.keys.count(key)) return kKeyNotFound;
    if (!LoadForWriting(root, store)) return kKeyWriteFailed;
    for (auto it = store.keys.begin(); it != store.keys.end();) {
        if (it->first == key || it->first.rfind(key + "\\", 0) == 0) it = store.keys.erase(it);
        else ++it;
    }
    return Save(root, store);
}

}  // namespace platform
