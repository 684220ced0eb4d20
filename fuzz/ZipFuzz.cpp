// libunzip32's commands on any bytes as a ZIP archive.
#include "ArchiverFuzz.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunArchiverCommands(fuzz::Archiver::Zip, data, size);
    return 0;
}
