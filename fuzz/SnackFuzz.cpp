// Snack files (.pac): header, title and size readers, and a title write into the file.
#include <fcntl.h>

#include "FuzzSupport.h"
#include "hiyabo/snacks/OyatuFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fuzz::WriteScratch("snack.pac", data, size);
    ReadOyatuHeader(path);
    std::string title = ReadOyatuTitle(path);
    std::int64_t length = 0;
    ReadOyatuTitleAndSize(path, length);
    ReadOyatuListFieldsAt(AT_FDCWD, path);
    ReadOyatuIconPair(path);
    OyatuFileSize(path);
    WriteOyatuTitle(path, title + "x");
    ReadOyatuTitle(path);
    return 0;
}
