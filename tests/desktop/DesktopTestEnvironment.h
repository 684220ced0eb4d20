// One private desktop per test program: XDG folders, a program folder with a stand-in hiyabo and a stand-in
// archiver that is the desktop's choice for LHA archives. Set up before anything asks GIO, which reads the
// XDG folders once per process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct DesktopTestEnvironment {
    std::filesystem::path root, data, config, bin;
    std::string own;            // the stand-in hiyabo's short path
    std::string fakeArchiver;   // the stand-in archiver's short path
};

// Made at first use; the folders are removed when the program ends.
const DesktopTestEnvironment& TestDesktop();
// Forgets every association: empty key store, the desktop's own defaults for our extensions' types.
void ResetAssociations();
// Runs a program with arguments (and `desktop` as XDG_CURRENT_DESKTOP when given) and returns its standard
// output without the final line break.
std::string RunForOutput(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& desktop = "");
