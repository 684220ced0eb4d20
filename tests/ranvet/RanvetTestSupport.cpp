// Helpers shared by the checker's tests.
#include "RanvetTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "platform/ProgramInfo.h"

namespace ranvet_test {

// One known DLL stands for the whole set. The error_code overload makes a failed lookup count as
// "not built" instead of throwing.
std::string PeDir() {
    const std::string dir = RANVET_PE_DIR;
    std::error_code ec;
    return std::filesystem::exists(dir + "/japanese_32.dll", ec) ? dir : "";
}

// Joins without the check in PeDir, so callers test PeDir() first.
std::string PeFile(const std::string& name) { return std::string(RANVET_PE_DIR) + "/" + name; }

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Catches standard output only. If popen fails, *status is left as it was, so callers preset it to
// a failing value such as -1; a command ended by a signal also gives -1.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

Workspace::Workspace() : dir_(temp_.path().toStdString()), previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_);
    platform::SetProgramInfoForTesting(dir_ + "/program", "ranvet");
    SetEnv("WINEPREFIX", dir_ + "/no-prefix");
}

// Leaves the folder before temp_, destroyed after this body, deletes it.
Workspace::~Workspace() {
    std::filesystem::current_path(previous_);
    platform::SetProgramInfoForTesting("", "");
    for (const auto& [name, value] : savedEnv_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
}

void Workspace::Write(const std::string& name, const std::string& bytes) const { WriteBytes(Path(name), bytes); }

void Workspace::SetEnv(const std::string& name, const std::string& value) {
    // Only the first call for a name saves the old value. WINEPREFIX, set by the constructor and
    // perhaps again by a test, thus still returns to what it was before the workspace.
    if (!savedEnv_.count(name)) {
        const char* old = std::getenv(name.c_str());
        savedEnv_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
}

ShellRecorder::ShellRecorder() {
    ranvet::SetShellForTesting([this](const ranvet::ShellRequest& request) {
        requests.push_back(request);
        return true;
    });
}

// The installed callback holds this recorder's address, so it must be replaced before the recorder
// goes.
ShellRecorder::~ShellRecorder() { ranvet::SetShellForTesting({}); }

}  // namespace ranvet_test
