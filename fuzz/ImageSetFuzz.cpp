// Image sets (.opf): the header, the data name, and the bitmaps its offsets point at.
#include "FuzzSupport.h"
#include "common/BitmapFile.h"
#include "common/OpfImageSet.h"

#include <QImage>

// Stores the input as an image set, reads its data name and header, then draws the bitmaps its
// offsets lead to; a refused header ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fuzz::WriteScratch("set.opf", data, size);
    OpfImageSet header;
    ReadOpfDataName(path);
    if (!ReadOpfHeader(path, header)) return 0;
    // The count comes from the input, so it is clamped before indexing: -5 becomes 0, 200 becomes
    // 63.
    int count = header.ImageCount < 0 ? 0 : header.ImageCount > 63 ? 63 : header.ImageCount;
    for (int i = 0; i < count; ++i) {
        std::int32_t at = header.ImageOffsets[static_cast<std::size_t>(i)];
        if (GetBitmapFileSize(path, at) == 0) continue;
        QImage picture;
        DrawBitmapFromFile(path, at, 2, picture);
        // The second bitmap of a pair is looked for where the first one ends.
        DrawBitmapFromFile(path, GetBitmapEnd(path, at), 2, picture);
    }
    return 0;
}
