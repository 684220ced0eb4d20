// Program directory and name from /proc/self/exe, read once as the program starts, with a test override;
// portable or installed from the program directory.
#include "ProgramInfo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

struct ProgramPath {
    std::string directory;
    std::string name;
};

// Read once: after the program file is replaced during a run (an upgrade), the kernel names it
// "hiyabo (deleted)", and the settings would then be saved to a file of that name.
const ProgramPath& StartedAs() {
    static const ProgramPath path = [] {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return ProgramPath{};
        return ProgramPath{exe.parent_path().string(), exe.filename().string()};
    }();
    return path;
}

// Fills StartedAs while the program loads, before any code of the program runs.
[[maybe_unused]] const ProgramPath& g_readAtStart = StartedAs();

std::string g_directory;
std::string g_name;

std::string XdgHome(const char* variable, const char* fallback) {
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + fallback;
}

}  // namespace

std::string UserDataHome() { return XdgHome("XDG_DATA_HOME", "/.local/share"); }

std::string UserConfigHome() { return XdgHome("XDG_CONFIG_HOME", "/.config"); }

bool RunsInstalled(const std::string& programDir) {
    std::error_code ec;
    if (std::filesystem::exists(programDir + "/" + kInstalledMarkName, ec)) return true;
    // access() answers for the real user and also knows read-only mounts and access lists.
    return ::access(programDir.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

std::string UserSettingsDirectory(const std::string& programDir) {
    return RunsInstalled(programDir) ? UserConfigHome() + "/hiyabo" : programDir;
}

std::string UserFilesDirectory(const std::string& programDir) {
    return RunsInstalled(programDir) ? UserDataHome() + "/hiyabo" : programDir;
}

std::string ProgramDirectory() { return g_directory.empty() ? StartedAs().directory : g_directory; }

std::string ProgramName() { return g_name.empty() ? StartedAs().name : g_name; }

void SetProgramInfoForTesting(const std::string& directory, const std::string& name) {
    g_directory = directory;
    g_name = name;
}

}  // namespace platform
