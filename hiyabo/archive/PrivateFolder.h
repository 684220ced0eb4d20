// Private working folders for the packs, the unpacks and the intake: made fresh inside a given folder,
// marked as ours and held while we work in them, removed after.
#pragma once

#include <string>

#include "platform/WorkFolder.h"

// A folder (mode 0700) with a fresh name starting with `prefix` inside `parent`, ending with "/";
// "" when it cannot be made (errno tells why). It holds our marker (platform::kWorkFolderMarker), which
// whoever lists the folder passes over, and the journal in our settings folder names it while it exists,
// so that the next start finds it wherever it lies (the folder the user chose for a pack).
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix);

// Removes a folder made by MakePrivateFolder with everything left in it; "" does nothing.
void RemovePrivateFolder(const std::string& folder);
