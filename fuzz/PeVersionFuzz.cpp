// Windows PE files: the version resource walk, the FileVersion text it gives and the image's bitness.
#include <QString>

#include "FuzzSupport.h"
#include "ranvet/PeVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteScratch("library.dll", data, size);
    const std::string resource = ranvet::ReadVersionResource(path);
    if (resource.size() > 0xFFFF) fuzz::Fail("a version resource longer than its 16-bit length");
    const std::string text = ranvet::FileVersionFromResource(resource);
    if (text != ranvet::ReadFileVersionText(path)) fuzz::Fail("the two steps disagree with the whole read");
    if (QString::fromStdString(text).size() > 255) fuzz::Fail("a FileVersion text longer than 255 characters");
    const int bits = ranvet::PeImageBits(path);
    if (bits != 0 && bits != 32 && bits != 64) fuzz::Fail("a bitness that is neither 32 nor 64");
    if (!resource.empty() && bits == 0) fuzz::Fail("a version resource in a file that is no PE image");
    // The input itself taken as a version resource, as a damaged file could hand it over.
    const std::string direct(reinterpret_cast<const char*>(data), size);
    if (QString::fromStdString(ranvet::FileVersionFromResource(direct)).size() > 255)
        fuzz::Fail("a FileVersion text longer than 255 characters");
    return 0;
}
