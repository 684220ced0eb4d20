// The programs' version properties, the About window's texts and the operation that shows the window.
#pragma once

#include <string>

// A program's version as its own properties: major, minor and revision number.
struct ProgramVersion {
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
};

inline constexpr ProgramVersion kHiyaboVersion{1, 11, 0};
inline constexpr ProgramVersion kTavoVersion{1, 1, 0};

// The About window's copyright line and contact address, the same in both programs.
inline constexpr const char* kCopyrightLine = "Copyright (C) 2026 The hiyabo project";
inline constexpr const char* kContactAddress = "hiyabo@example.org";

// "Version 1.11": the minor version always in two digits (only its last two), then the revision as a
// letter ("a" for 1, "b" for 2) unless it is 0.
std::string VersionText(const ProgramVersion& version);

// Shows the About window modally through the dialog seam. `iconName` is the program's icon in the program
// directory (such as "hiyabo"); "" takes the icon of the owner window.
void ShowVersionInfo(void* owner, const std::string& title, const ProgramVersion& version,
                     const std::string& iconName);
