// libunlha32's commands on any bytes as an LHA archive.
#include "ArchiverFuzz.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunArchiverCommands(fuzz::Archiver::Lha, data, size);
    return 0;
}
