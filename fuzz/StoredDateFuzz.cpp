// Stored-date files (.osd) beside a snack.
#include "FuzzSupport.h"
#include "hiyabo/store/StoredDate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string snack = fuzz::ScratchDir() + "snack.pac";
    fuzz::WriteScratch("snack.osd", data, size);
    // The date reader is given the snack's path, not the .osd's, so the input must lie at the path
    // derived from it.
    if (StoredDatePath(snack) != fuzz::ScratchDir() + "snack.osd") fuzz::Fail("unexpected stored-date path");
    ReadStoredDate(snack);
    return 0;
}
