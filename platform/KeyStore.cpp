// The association key store: a text file of keys and string values, read whole and rewritten whole.
#include "KeyStore.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace platform {
namespace {

// File layout: the header line, then per key a line "K<tab>path" followed by its values "V<tab>name<tab>text".
// Tabs, line breaks and "%" inside names and texts are written as %09, %0A, %0D and %25.
constexpr const char* kHeader = "hiyabo keys 1";
constexpr std::uintmax_t kMaxStoreBytes = 1 << 20;

struct Key {
    std::string path;                                         // as first written
    std::vector<std::pair<std::string, std::string>> values;  // name, text
};
using Store = std::map<std::string, Key>;  // by lower-case path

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

std::optional<std::string> Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const std::string code = text.substr(i + 1, 2);
        if (code == "09") out += '\t';
        else if (code == "0A") out += '\n';
        else if (code == "0D") out += '\r';
        else if (code == "25") out += '%';
        else return std::nullopt;
        i += 2;
    }
    return out;
}

// Reads the store; a file that is not exactly in the layout above counts as an empty store.
Store Load(KeyRoot root) {
    Store store;
    const std::filesystem::path file = KeyStoreFile(root);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return store;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxStoreBytes) return store;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kHeader) return store;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[1] != '\t') return {};
        const std::string rest = line.substr(2);
        if (line[0] == 'K') {
            auto path = Unescape(rest);
            if (!path || !SplitKey(*path) || path->empty() || store.count(Lower(*path))) return {};
            current = &store[Lower(*path)];
            current->path = *path;
        } else if (line[0] == 'V') {
            const std::size_t tab = rest.find('\t');
            if (!current || tab == std::string::npos) return {};
            auto name = Unescape(rest.substr(0, tab));
            auto text = Unescape(rest.substr(tab + 1));
            if (!name || !text) return {};
            current->values.emplace_back(*name, *text);
        } else {
            return {};
        }
    }
    if (in.bad()) return {};
    return store;
}

long Save(KeyRoot root, const Store& store) {
    std::ostringstream out;
    out << kHeader << '\n';
    for (const auto& [lower, key] : store) {
        out << "K\t" << Escape(key.path) << '\n';
        for (const auto& [name, text] : key.values) out << "V\t" << Escape(name) << '\t' << Escape(text) << '\n';
    }
    const std::string text = out.str();
    if (text.size() > kMaxStoreBytes) return kKeyWriteFailed;
    const QString file = QString::fromStdString(KeyStoreFile(root));
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return kKeyWriteFailed;
    QSaveFile save(file);  // written beside the store, flushed to disk and renamed into place on commit
    if (!save.open(QIODevice::WriteOnly)) return kKeyWriteFailed;
    if (save.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        return kKeyWriteFailed;
    return save.commit() ? kKeyOk : kKeyWriteFailed;
}

}  // namespace

std::string KeyStoreFile(KeyRoot) { return UserDataHome() + "/hiyabo/classes.keys"; }

bool KeyExists(KeyRoot root, const std::string& key) {
    auto names = SplitKey(key);
    if (!names) return false;
    if (names->empty()) return true;
    return Load(root).count(Lower(key)) > 0;
}

std::optional<std::string> ReadKeyValue(KeyRoot root, const std::string& key, const std::string& name) {
    if (!SplitKey(key) || key.empty()) return std::nullopt;
    const Store store = Load(root);
    auto found = store.find(Lower(key));
    if (found == store.end()) return std::nullopt;
    for (const auto& [valueName, text] : found->second.values)
        if (SameName(valueName, name)) return text;
    return std::nullopt;
}

long WriteKeyValue(KeyRoot root, const std::string& key, const std::string& name, const std::string& value) {
    auto names = SplitKey(key);
    if (!names || names->empty()) return kKeyBadPath;
    Store store = Load(root);
    std::string path;
    for (const std::string& part : *names) {  // the keys above are created with it, as the registry does
        path += (path.empty() ? "" : "\\") + part;
        Key& k = store[Lower(path)];
        if (k.path.empty()) k.path = path;
    }
    Key& target = store[Lower(key)];
    auto existing = std::find_if(target.values.begin(), target.values.end(),
                                 [&](const auto& v) { return SameName(v.first, name); });
    if (existing != target.values.end()) existing->second = value;
    else target.values.emplace_back(name, value);
    return Save(root, store);
}

long DeleteKeyTree(KeyRoot root, const std::string& parent, const std::string& name) {
    if (!SplitKey(parent) || name.empty() || name.find('\\') != std::string::npos) return kKeyBadPath;
    Store store = Load(root);
    if (!parent.empty() && !store.count(Lower(parent))) return kKeyNotFound;
    const std::string key = Lower(parent.empty() ? name : parent + "\\" + name);
    if (!store.count(key)) return kKeyNotFound;
    for (auto it = store.begin(); it != store.end();) {
        if (it->first == key || it->first.rfind(key + "\\", 0) == 0) it = store.erase(it);
        else ++it;
    }
    return Save(root, store);
}

}  // namespace platform
