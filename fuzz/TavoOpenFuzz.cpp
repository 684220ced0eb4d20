// Tavo opening an image set: the data name, the table taken from its entries, their pictures drawn as the
// window draws them, their information texts and the pictures a bitmap export would write.
#include "FuzzSupport.h"
#include "tavo/ImageSlot.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteScratch("open.opf", data, size);
    ReadOpfDataName(path);
    const int entries = OpfEntryCountForSlots(path);
    if (entries < 0 || entries > kSlotCount) fuzz::Fail("entry count outside the table");
    ImageSlotTable table{};
    for (int i = 0; i < kSlotCount; ++i) {
        ImageSlot& slot = table[static_cast<std::size_t>(i)];
        AssignSlotFromOpf(slot, path, i, entries);
        if (IsEmptySlot(slot)) continue;  // the blank picture lies in the program folder, not in the input
        QImage picture;
        if (DrawSlotPicture(slot, 3, picture) && picture.size() != QSize(51, 51)) fuzz::Fail("a picture not 16 x 16");
        SlotInformationText(table, i);
        const IconPicture file = SlotPictureFile(slot);
        if (file.Why.empty() && file.Bytes.size() > size) fuzz::Fail("a picture longer than the set");
    }
    return 0;
}
