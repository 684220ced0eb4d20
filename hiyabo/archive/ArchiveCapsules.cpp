// The table from an archive kind to its capsule. It sits above both capsules, so the binding below them
// never includes a capsule.
#include "ArchiveCapsules.h"

#include "UnLhaCapsule.h"
#include "UnzipCapsule.h"

namespace {

struct CapsuleRow {
    std::int16_t kind;
    std::int32_t (*list)(void*, const std::string&, const std::string&, std::vector<ArchiveEntry>&);
    std::string (*extract)(void*, const std::string&, const std::string&, const std::string&);
    std::string (*extractNames)(void*, const std::string&, const std::vector<std::string>&, const std::string&);
    bool (*passesAsOneWord)(const std::string&);
};

const CapsuleRow kCapsules[] = {
    {kArchiveLha, LhaList, LhaExtract, LhaExtractNames, LhaPassesAsOneWord},
    {kArchiveZip, ZipList, ZipExtract, ZipExtractNames, ZipPassesAsOneWord},
};

// The row of an archive kind; nullptr for 0 and for 3 (both libraries take it, so neither is asked).
const CapsuleRow* CapsuleOf(std::int16_t kind) {
    for (const CapsuleRow& row : kCapsules)
        if (row.kind == kind) return &row;
    return nullptr;
}

}  // namespace

std::int32_t ListArchive(void* window, const std::string& archivePath, const std::string& pattern,
                         std::vector<ArchiveEntry>& entries) {
    const CapsuleRow* row = CapsuleOf(GetArchiveKind(archivePath));
    return row == nullptr ? -1 : row->list(window, archivePath, pattern, entries);
}

std::string ExtractFromArchive(void* window, const std::string& archivePath, const std::string& pattern,
                               const std::string& destinationDir) {
    const CapsuleRow* row = CapsuleOf(GetArchiveKind(archivePath));
    return row == nullptr ? std::string() : row->extract(window, archivePath, pattern, destinationDir);
}

std::string ExtractNamesFromArchive(void* window, const std::string& archivePath,
                                    const std::vector<std::string>& storedNames, const std::string& destinationDir) {
    const CapsuleRow* row = CapsuleOf(GetArchiveKind(archivePath));
    return row == nullptr ? std::string() : row->extractNames(window, archivePath, storedNames, destinationDir);
}

bool CanExtractByName(std::int16_t archiveKind, const std::string& storedName) {
    const CapsuleRow* row = CapsuleOf(archiveKind);
    return row != nullptr && row->passesAsOneWord(storedName);
}
