// Version and help texts of the command line.
#include "CommandLineInfo.h"

std::string PackageVersion() { return HIYABO_PACKAGE_VERSION; }

std::optional<std::string> AnswerCommandLine(const std::vector<std::string>& arguments, const CommandLineInfo& info) {
    if (arguments.empty()) return std::nullopt;
    // "hiyabo" with "Version 1.11" and package version 1.11.0 gives "hiyabo Version 1.11 (hiyabo
    // 1.11.0)"; an empty version drops its separating space too.
    const std::string version =
        info.Program + (info.Version.empty() ? "" : " " + info.Version) + " (hiyabo " + PackageVersion() + ")\n";
    if (arguments.front() == "--version") return version;
    if (arguments.front() == "--help") return version + info.Usage;
    return std::nullopt;
}
