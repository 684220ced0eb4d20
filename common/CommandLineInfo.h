// The two options every program answers on the terminal before any window opens: --version and --help.
#pragma once

#include <optional>
#include <string>
#include <vector>

// What a program says about itself on the command line.
struct CommandLineInfo {
    std::string Program;  // the command's name, "hiyabo"
    std::string Version;  // the program's own version text, "Version 1.11"; "" when it has none
    std::string Usage;    // the help text after the first line, ending in a line break
};

// The suite's package version, "1.11.0".
std::string PackageVersion();

// The text to print for `arguments` (argv without the program): the version line for "--version", the
// help for "--help"; nothing when neither is the first argument (the program then runs as usual).
std::optional<std::string> AnswerCommandLine(const std::vector<std::string>& arguments, const CommandLineInfo& info);
