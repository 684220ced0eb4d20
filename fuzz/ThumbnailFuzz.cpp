// The thumbnailer's snack and image-set reading and drawing: the first byte picks the kind (even: a snack,
// odd: an image set) and the second the size asked for; the rest is the file.
#include "FuzzSupport.h"
#include "hiyabo/desktop/SnackThumbnail.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string path = fuzz::WriteScratch(data[0] % 2 ? "thumb.opf" : "thumb.pac", data + 2, size - 2);
    const int side = 1 + data[1] * 4;  // 1 .. 1021
    QImage thumbnail;
    if (MakeOyatuThumbnail(path, side, thumbnail) && thumbnail.size() != QSize(side, side))
        fuzz::Fail("a thumbnail of another size than asked for");
    return 0;
}
