// Helpers for the archiver tests and benchmark: loading the libraries, running tools, snack-like files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace arctest {

using ArcFunc = int (*)(void*, const char*, char*, unsigned int);
using VersionFunc = unsigned short (*)();
using CheckFunc = int (*)(const char*, int);

// One archiver library loaded from the program directory (env HIYABO_BIN_DIR), the way the programs do.
struct ArcLibrary {
    void* handle = nullptr;
    ArcFunc run = nullptr;
    VersionFunc version = nullptr;
    CheckFunc check = nullptr;
    std::string loadError;

    // file "libunlha32.so", prefix "Unlha" or "UnZip"
    ArcLibrary(const std::string& file, const std::string& prefix);
    ~ArcLibrary();
    bool Loaded() const { return run && version && check; }

    // Runs one command with a 30000-byte buffer; returns the result code and fills text.
    int Run(const std::string& commandLine, std::string* text = nullptr) const;
};

struct ToolResult {
    int exitCode = -1;   // -1 when the program could not be started
    std::string output;  // stdout and stderr together
};

// Runs a program with arguments (no shell) in folder `cwd`.
ToolResult RunTool(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

// True when the program can be found on PATH.
bool HaveTool(const std::string& name);

// A fresh folder under the system's temporary folder, removed by the destructor.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& data);

// A plausible snack of about 4000 bytes: zero padding, a CP932 title, a 16x16 256-colour
// icon bitmap and its 1-bit mask; `seed` varies title, icon and counters.
std::vector<std::uint8_t> MakeSnack(unsigned seed);

}  // namespace arctest
