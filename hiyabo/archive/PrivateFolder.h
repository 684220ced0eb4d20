// Private working folders for the packs and the intake: made fresh inside a given folder, removed after.
#pragma once

#include <string>

// A folder (mode 0700) with a fresh name starting with `prefix` inside `parent`, ending with "/";
// "" when it cannot be made (errno tells why).
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix);

// Removes a folder made by MakePrivateFolder with everything left in it; "" does nothing.
void RemovePrivateFolder(const std::string& folder);
