// The capsules' walks over the libraries' listing texts: the first byte picks LHA or ZIP.
#include "FuzzSupport.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/UnzipCapsule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<ArchiveEntry> entries;
    if (data[0] & 1)
        ZipListFromText(text, entries);
    else
        LhaListFromText(text, entries);
    return 0;
}
