// Shared helpers of the checker's tests: a private working folder, files, environment and the
// recorder that stands in for the desktop and wine.
#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ranvet/ShellOpen.h"

namespace ranvet_test {

// The folder of the PE test files, "" when they were not built.
std::string PeDir();
std::string PeFile(const std::string& name);  // PeDir() + "/" + name
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Runs a command and returns its standard output; *status gets the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Makes a fresh temporary folder the current directory and gives environment variables test values;
// the destructor restores both.
class Workspace {
public:
    Workspace();
    ~Workspace();
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    void SetEnv(const std::string& name, const std::string& value);

private:
    QTemporaryDir temp_;
    std::string dir_;
    std::filesystem::path previous_;
    std::map<std::string, std::optional<std::string>> savedEnv_;
};

// Records every shell request instead of opening anything, while it lives.
class ShellRecorder {
public:
    ShellRecorder();
    ~ShellRecorder();
    std::vector<ranvet::ShellRequest> requests;
};

}  // namespace ranvet_test
