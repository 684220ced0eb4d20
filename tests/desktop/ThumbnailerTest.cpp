// The thumbnailer as file managers run it: PNGs of the asked size with the mask as transparency, and a
// clean failure without an image for every malformed input.
#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/TempDir.h"
#include "common/BitmapFile.h"
#include "data/SampleSnacks.h"
#include "hiyabo/desktop/SnackThumbnail.h"

namespace fs = std::filesystem;

namespace {

std::vector<char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& p, const std::vector<char>& bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs the thumbnailer within this process and returns its exit code. The pointers in argv refer
// to the strings in all, so all must not change once they are taken.
int RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"hiyabo-thumbnailer"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    return RunThumbnailer(static_cast<int>(argv.size()), argv.data());
}

// An image set: data name, one pair at 516, end offset.
std::vector<char> ImageSet(int icon) {
    // The name starts at 0, the number of pairs is at 256 and the offsets start at 260. With one
    // pair, 260 holds its start and 264 the end of the data.
    std::vector<char> bytes(516, 0);
    const std::string name = "くま";
    std::copy(name.begin(), name.end(), bytes.begin());
    const auto pair = MakeSampleIconPair(icon);
    // Writes the lowest byte first: 516 is 0x204 and becomes 04 02 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(256, 1);
    put32(260, 516);
    put32(264, static_cast<std::uint32_t>(516 + pair.size()));
    bytes.insert(bytes.end(), pair.begin(), pair.end());
    return bytes;
}

}  // namespace

TEST(ThumbnailerTest, SnacksAndImageSetsGivePngsOfTheAskedSizeWithTransparentMaskedPixels) {
    TempDir dir;
    ASSERT_EQ(WriteSampleSnacks((dir / "shelf").string(), 40000, false), "");
    WriteAll(dir / "kuma.opf", ImageSet(3));
    std::vector<fs::path> inputs = {dir / "kuma.opf"};
    for (const auto& entry : fs::directory_iterator(dir / "shelf")) inputs.push_back(entry.path());
    for (const fs::path& input : inputs) {
        // 100 isn't a multiple of the 16-pixel icon, so scaling by a fraction is covered too.
        for (int size : {16, 128, 256, 100}) {
            const fs::path out = dir / "out.png";
            ASSERT_EQ(RunTool({"-s", std::to_string(size), input.string(), out.string()}), 0) << input;
            QImage png(QString::fromStdString(out.string()));
            ASSERT_EQ(png.size(), QSize(size, size)) << input;
            EXPECT_TRUE(png.hasAlphaChannel());
            // The name is used again in the next round, where a leftover picture could pass for a
            // new one.
            fs::remove(out);
        }
    }
    // Pixel by pixel at 16: the picture's colours, transparent exactly where the picture holds index 255.
    const fs::path out = dir / "apple.png";
    // At 16 nothing is scaled, so one output pixel stands for one icon pixel.
    ASSERT_EQ(RunTool({"-s", "16", (dir / "kuma.opf").string(), out.string()}), 0);
    // A fixed format makes the alpha and colour values below independent of how the PNG stores
    // them.
    QImage png = QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_ARGB32);
    const auto pixels = SampleIconPixels(3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Pixels are stored row by row from the top: x 3, y 2 is entry 35.
            const std::uint8_t index = pixels[static_cast<std::size_t>(y * 16 + x)];
            const QRgb got = png.pixel(x, y);
            if (index == 255) {
                EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
            } else {
                EXPECT_EQ(qAlpha(got), 255);
                // The alpha byte is cut off, as the palette colour holds just red, green and blue.
                EXPECT_EQ(got & 0xFFFFFF, SamplePaletteColour(index)) << x << "," << y;
            }
        }
}

// Exit code 1 stands for an input or output that can't be used, 2 for a wrong command line.
TEST(ThumbnailerTest, MalformedInputsFailWithoutAnImage) {
    TempDir dir;
    const fs::path good = dir / "good.pac";
    ASSERT_EQ(WriteSnackFile(good.string(), "おやつ", OyatuHeader{}, 1), "");
    const std::vector<char> snack = ReadAll(good);
    // Overwrites bytes in a copy of the good snack without changing its length, so a case differs
    // from a valid file in one field.
    auto changed = [&](std::size_t at, std::vector<char> bytes) {
        std::vector<char> copy = snack;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
        return copy;
    };
    // The picture's bitmap starts at 904 and the mask's bitmap follows directly, so the end of the
    // first is the start of the second.
    const std::int32_t maskAt = GetBitmapEnd(good.string(), 904);
    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    // The offsets follow the BMP header: size at 2, start of the pixels at 10, width at 18, bits
    // per pixel at 28. So 906 is the picture's size field, and the bytes 00 00 01 00 at 922 give a
    // width of 65536.
    const std::vector<Case> cases = {
        {"empty.pac", {}},
        {"short.pac", std::vector<char>(snack.begin(), snack.begin() + 1000)},
        {"nomask.pac", std::vector<char>(snack.begin(), snack.begin() + maskAt)},
        {"cutmask.pac", std::vector<char>(snack.end() - 20 == snack.begin() ? snack.end() : snack.begin(),
                                          snack.end() - 20)},
        {"nobm.pac", changed(904, {'X', 'X'})},
        {"hugesize.pac", changed(906, {'\xff', '\xff', '\xff', '\x7f'})},
        {"hugewidth.pac", changed(904 + 18, {'\x00', '\x00', '\x01', '\x00'})},
        {"negwidth.pac", changed(904 + 18, {'\xff', '\xff', '\xff', '\xff'})},
        {"bits24.pac", changed(904 + 28, {24, 0})},
        {"maskbits8.pac", changed(static_cast<std::size_t>(maskAt) + 28, {8, 0})},
        {"maskwidth.pac", changed(static_cast<std::size_t>(maskAt) + 18, {32, 0, 0, 0})},
        {"maskoffbits.pac", changed(static_cast<std::size_t>(maskAt) + 10, {'\x00', '\x10', 0, 0})},
        {"noimages.opf", std::vector<char>(516, 0)},
        {"badoffset.opf", [] {
             // The start of the only pair becomes 0x7FFFFFFF, far beyond the end of the file.
             auto set = ImageSet(0);
             set[260] = '\xff', set[261] = '\xff', set[262] = '\xff', set[263] = '\x7f';
             return set;
         }()},
    };
    for (const Case& c : cases) {
        WriteAll(dir / c.name, c.bytes);
        // A name of its own for each case, so that an image made by one can't be blamed on
        // another.
        const fs::path out = dir / (std::string(c.name) + ".png");
        EXPECT_EQ(RunTool({"-s", "128", (dir / c.name).string(), out.string()}), 1) << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    fs::create_directory(dir / "folder.pac");
    const fs::path out = dir / "x.png";
    EXPECT_EQ(RunTool({"-s", "128", (dir / "folder.pac").string(), out.string()}), 1);
    EXPECT_EQ(RunTool({"-s", "128", (dir / "missing.pac").string(), out.string()}), 1);
    // The input is good, so the size alone is at fault: zero, negative, too large, followed by a
    // letter, or empty.
    for (const char* size : {"0", "-5", "99999", "12x", ""})
        EXPECT_EQ(RunTool({"-s", size, good.string(), out.string()}), 2) << size;
    EXPECT_EQ(RunTool({good.string(), out.string()}), 2);
    // Covers all the runs above that were given this output name.
    EXPECT_FALSE(fs::exists(out));
    // The input and the size are fine here, so a folder that doesn't exist counts as a failure
    // with code 1, not as wrong usage.
    EXPECT_EQ(RunTool({"-s", "128", good.string(), (dir / "no such folder" / "x.png").string()}), 1);
}

// A caller such as tumbler makes the output file itself, keeps it open and reads the picture back through
// its own descriptor: the PNG goes into that very file (same inode, truncated), and bad input leaves the
// caller's file as it was.
TEST(ThumbnailerTest, PictureIsWrittenIntoTheCallersOwnOutputFile) {
    TempDir dir;
    const fs::path good = dir / "good.pac", bad = dir / "bad.pac";
    ASSERT_EQ(WriteSnackFile(good.string(), "おやつ", OyatuHeader{}, 1), "");
    WriteAll(bad, std::vector<char>(3000, 'x'));
    struct Case {
        const fs::path* input;
        bool good;
    };
    for (const Case& c : {Case{&good, true}, Case{&bad, false}}) {
        std::string out = (dir / "caller-XXXXXX.png").string();
        // mkstemps replaces the six X in place, so out holds the real name afterwards. The 4 is
        // the length of ".png", which has to stay.
        const int fd = ::mkstemps(out.data(), 4);
        ASSERT_GE(fd, 0);
        const std::string before(100000, 'o');  // longer than any thumbnail: what is left must be cut off
        ASSERT_EQ(::write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
        struct stat kept {};
        ASSERT_EQ(::fstat(fd, &kept), 0);

        EXPECT_EQ(RunTool({"-s", "64", c.input->string(), out}), c.good ? 0 : 1) << *c.input;

        struct stat now {};
        ASSERT_EQ(::stat(out.c_str(), &now), 0);
        // Writing a new file and renaming it over this one would change the inode, and the
        // caller's descriptor would still show the old bytes.
        EXPECT_EQ(now.st_ino, kept.st_ino) << *c.input;
        std::string read;
        char buffer[4096];
        ::lseek(fd, 0, SEEK_SET);
        // Reads through the caller's descriptor, which the lseek moved back to the start; the
        // write had left it at 100000.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        if (c.good) {
            const QImage png = QImage::fromData(QByteArray::fromStdString(read), "PNG");
            EXPECT_EQ(png.size(), QSize(64, 64));
            // A PNG ends with the IEND type and its four checksum bytes, 8 in all. The decoder may
            // ignore bytes after them, so the end is checked here.
            EXPECT_TRUE(read.ends_with(std::string("IEND\xae\x42\x60\x82", 8)));  // nothing of the old bytes after it
        } else {
            // All 100000 bytes must still be there, so the output may not be truncated before the
            // input has proved readable.
            EXPECT_EQ(read, before);
        }
    }
}
