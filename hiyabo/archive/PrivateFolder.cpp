// Private working folders made with mkdtemp, so no other user can place or swap files inside them.
#include "PrivateFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix) {
    std::string base = parent.empty() ? "." : parent;
    if (base.back() != '/') base += '/';
    std::string pattern = base + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return "";
    return std::string(buffer.data()) + "/";
}

void RemovePrivateFolder(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}
