// The programs' icons, read from the program directory: "<name>-16.png" ... "<name>-256.png".
#pragma once

#include <QIcon>
#include <string>

// Every icon size of program `name` ("hiyabo", "tavo", "ranvet") found in the program directory; an empty
// icon when none is there.
QIcon ProgramIcon(const std::string& name);

// The sizes written for each program at build time.
inline constexpr int kProgramIconSizes[] = {16, 32, 48, 64, 128, 256};
