// Program directory and name from /proc/self/exe, read once as the program starts, with a test override.
#include "ProgramInfo.h"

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

}  // namespace

std::string ProgramDirectory() { return g_directory.empty() ? StartedAs().directory : g_directory; }

std::string ProgramName() { return g_name.empty() ? StartedAs().name : g_name; }

void SetProgramInfoForTesting(const std::string& directory, const std::string& name) {
    g_directory = directory;
    g_name = name;
}

}  // namespace platform
