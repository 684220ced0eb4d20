// Version text and the About window's request.
#include "VersionInfo.h"

#include "Dialogs.h"

// Formats version numbers and passes them with the fixed texts to the About window. A "0" goes
// before the minor number and the last two characters are kept: 5 gives "05", 123 gives "23".
std::string VersionText(const ProgramVersion& version) {
    const std::string minor = "0" + std::to_string(version.Minor);
    std::string text = "Version " + std::to_string(version.Major) + "." + minor.substr(minor.size() - 2);
    if (version.Revision != 0) text += static_cast<char>('a' + version.Revision - 1);
    return text;
}

void ShowVersionInfo(void* owner, const std::string& title, const ProgramVersion& version,
                     const std::string& iconName) {
    CurrentDialogs().ShowAbout(AboutRequest{title, VersionText(version), kCopyrightLine, kContactAddress, iconName,
                                            owner});
}
