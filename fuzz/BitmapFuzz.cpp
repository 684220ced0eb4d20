// Bitmaps embedded in other files: the first byte picks the offset and magnification, the rest is the file.
#include "FuzzSupport.h"
#include "common/BitmapFile.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::int32_t offset = data[0] & 0x1F;
    std::int32_t magnification = 1 + (data[0] >> 5);
    std::string path = fuzz::WriteScratch("picture.bin", data + 1, size - 1);
    GetBitmapFileSize(path, offset);
    GetBitmapHeight(path, offset);
    GetBitmapWidth(path, offset);
    GetBitmapBitCount(path, offset);
    GetBitmapEnd(path, offset);
    QImage picture;
    DrawBitmapFromFile(path, offset, magnification, picture);
    DrawIconPair(std::vector<std::uint8_t>(data + 1, data + size), picture);  // an icon pair as a list reads it
    std::string target = fuzz::ScratchDir() + "copy.bin";
    CopyBitmapFile(path, offset, target, 7);
    return 0;
}
