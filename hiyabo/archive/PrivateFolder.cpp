// Private working folders, made so that no other user can place or swap files inside them.
#include "PrivateFolder.h"

#include "hiyabo/store/Recovery.h"

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix) {
    return platform::MakeWorkFolder(parent, prefix, WorkFolderJournal());
}

void RemovePrivateFolder(const std::string& folder) { platform::RemoveWorkFolder(folder); }
