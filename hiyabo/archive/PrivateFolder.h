// Private working folders for the packs, the unpacks and the intake: made fresh inside a given folder,
// marked as ours and held while we work in them, removed after.
#pragma once

#include <string>

#include "platform/WorkFolder.h"

// A folder (mode 0700) with a fresh name starting with `prefix` inside `parent`, ending with "/";
// "" when it cannot be made (errno tells why). It holds our marker (platform::kWorkFolderMarker), which
// whoever lists the folder passes over.
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix);

// The same, for a folder the start-up recovery does not look into (the one the user chose for a pack):
// its place is also recorded in our settings folder until it is removed.
std::string MakeJournaledPrivateFolder(const std::string& parent, const std::string& prefix);

// Removes a folder made by MakePrivateFolder with everything left in it; "" does nothing.
void RemovePrivateFolder(const std::string& folder);
