// Program directory and name from /proc/self/exe, with a test override.
#include "ProgramInfo.h"

#include <filesystem>
#include <system_error>

namespace platform {
namespace {

std::string g_directory;
std::string g_name;

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

}  // namespace

std::string ProgramDirectory() {
    if (!g_directory.empty()) return g_directory;
    return ExecutablePath().parent_path().string();
}

std::string ProgramName() {
    if (!g_name.empty()) return g_name;
    return ExecutablePath().filename().string();
}

void SetProgramInfoForTesting(const std::string& directory, const std::string& name) {
    g_directory = directory;
    g_name = name;
}

}  // namespace platform
