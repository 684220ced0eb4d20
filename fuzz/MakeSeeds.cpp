// Writes the starting inputs of every harness into the folder given (one subfolder per harness),
// made by our own generators and from the test fixtures: fuzz_make_seeds <out> <listing fixtures>.
#include "data/SampleSnacks.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Write(const fs::path& p, const Bytes& data) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Pad4(Bytes& b) {
    while (b.size() % 4 != 0) b.push_back(0);
}

Bytes Utf16(const std::string& ascii) {
    Bytes b;
    for (char c : ascii) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
    b.insert(b.end(), {0, 0});
    return b;
}

// One block of a version resource: lengths, type, key, value and children, each aligned to 4 bytes.
Bytes VersionBlock(const std::string& key, const Bytes& value, std::uint16_t valueLength, bool text,
                   const std::vector<Bytes>& children) {
    Bytes b(6, 0);
    Bytes k = Utf16(key);
    b.insert(b.end(), k.begin(), k.end());
    Pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Pad4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    Put16(b, 0, static_cast<std::uint16_t>(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, text ? 1 : 0);
    return b;
}

// A PE image (32- or 64-bit) whose only section holds a resource tree with one version resource naming
// `fileVersion` under Japanese / code page 1200.
Bytes PeWithVersion(bool plus, const std::string& fileVersion) {
    Bytes fixed(52, 0);
    Put32(fixed, 0, 0xFEEF04BD);
    const std::string table = "041104B0";
    Bytes text = Utf16(fileVersion);
    Bytes version = VersionBlock(
        "VS_VERSION_INFO", fixed, 52, false,
        {VersionBlock("StringFileInfo", {}, 0, true,
                      {VersionBlock(table, {}, 0, true,
                                    {VersionBlock("FileVersion", text,
                                                  static_cast<std::uint16_t>(fileVersion.size() + 1), true, {})})}),
         VersionBlock("VarFileInfo", {}, 0, true, {VersionBlock("Translation", {0x11, 0x04, 0xB0, 0x04}, 4, false, {})})});
    const std::uint32_t sectionRva = 0x1000, rawOffset = 0x200;
    Bytes rsrc(0x58, 0);
    Put16(rsrc, 14, 1);                     // root: one id entry
    Put32(rsrc, 16, 16);                    // type 16 (version)
    Put32(rsrc, 20, 0x80000000u | 0x18);
    Put16(rsrc, 0x18 + 14, 1);              // names: one id entry
    Put32(rsrc, 0x18 + 16, 1);
    Put32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    Put16(rsrc, 0x30 + 14, 1);              // languages: one id entry
    Put32(rsrc, 0x30 + 16, 0x411);
    Put32(rsrc, 0x30 + 20, 0x48);           // the data entry
    Put32(rsrc, 0x48, sectionRva + 0x58);
    Put32(rsrc, 0x48 + 4, static_cast<std::uint32_t>(version.size()));
    rsrc.insert(rsrc.end(), version.begin(), version.end());
    Pad4(rsrc);

    const std::uint16_t optionalSize = plus ? 240 : 224;
    Bytes image(rawOffset, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, 0x40);
    std::memcpy(image.data() + 0x40, "PE\0\0", 4);
    Put16(image, 0x44, plus ? 0x8664 : 0x14C);
    Put16(image, 0x46, 1);  // one section
    Put16(image, 0x54, optionalSize);
    Put16(image, 0x56, 0x2102);
    const std::size_t optional = 0x58;
    Put16(image, optional, plus ? 0x20B : 0x10B);
    Put32(image, optional + 32, 0x1000);  // section alignment
    Put32(image, optional + 36, 0x200);   // file alignment
    Put32(image, optional + 56, sectionRva + 0x1000);
    Put32(image, optional + 60, rawOffset);
    const std::size_t directories = optional + (plus ? 112 : 96);
    Put32(image, directories - 4, 16);
    Put32(image, directories + 16, sectionRva);
    Put32(image, directories + 20, static_cast<std::uint32_t>(rsrc.size()));
    const std::size_t section = optional + optionalSize;
    std::memcpy(image.data() + section, ".rsrc", 5);
    Put32(image, section + 8, static_cast<std::uint32_t>(rsrc.size()));
    Put32(image, section + 12, sectionRva);
    Put32(image, section + 16, static_cast<std::uint32_t>(rsrc.size()));
    Put32(image, section + 20, rawOffset);
    Put32(image, section + 36, 0x40000040);
    image.insert(image.end(), rsrc.begin(), rsrc.end());
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <out folder> <listing fixtures folder>\n");
        return 2;
    }
    fs::path out = argv[1];
    fs::remove_all(out);

    // Snacks and their stored-date files.
    fs::path shelf = out / "shelf";
    if (!WriteSampleSnacks(shelf.string(), 46000, true).empty()) return 1;
    int n = 0;
    Bytes firstSnack;
    for (const auto& e : fs::directory_iterator(shelf)) {
        std::string ext = e.path().extension().string();
        Bytes data = Read(e.path());
        if (ext == ".pac" && n < 4) {
            Write(out / "snack" / e.path().filename(), data);
            if (firstSnack.empty()) firstSnack = data;
            // Pack round trip: two snacks as length-prefixed files.
            Bytes pack{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
            pack.insert(pack.end(), data.begin(), data.end());
            pack.insert(pack.end(), data.begin(), data.begin() + static_cast<long>(data.size() / 3));
            Write(out / "pack" / e.path().filename(), pack);
            ++n;
        } else if (ext == ".osd") {
            Write(out / "storeddate" / e.path().filename(), data);
        }
    }
    fs::remove_all(shelf);

    // Bitmaps: an icon pair at offset 0, and one behind 5 bytes, magnified 3 times.
    Bytes pair = MakeSampleIconPair(0);
    Bytes bitmap{0};
    bitmap.insert(bitmap.end(), pair.begin(), pair.end());
    Write(out / "bitmap" / "pair", bitmap);
    Bytes shifted{static_cast<std::uint8_t>(5 | (2 << 5)), 1, 2, 3, 4, 5};
    shifted.insert(shifted.end(), pair.begin(), pair.end());
    Write(out / "bitmap" / "shifted", shifted);

    // An image set of two icon pairs.
    Bytes set(516, 0);
    std::memcpy(set.data(), "sample set", 10);
    Put32(set, 256, 2);
    Bytes second = MakeSampleIconPair(1 % SampleIconCount());
    Put32(set, 260, 516);
    Put32(set, 264, static_cast<std::uint32_t>(516 + pair.size()));
    Put32(set, 268, static_cast<std::uint32_t>(516 + pair.size() + second.size()));
    set.insert(set.end(), pair.begin(), pair.end());
    set.insert(set.end(), second.begin(), second.end());
    Write(out / "imageset" / "two-pairs.opf", set);

    // Thumbnails (kind and size in front) and Tavo's open and build: the snack, the set, a set of twelve.
    Bytes thumbSnack{0, 12};
    thumbSnack.insert(thumbSnack.end(), firstSnack.begin(), firstSnack.end());
    Write(out / "thumbnail" / "snack", thumbSnack);
    Bytes thumbSet{1, 12};
    thumbSet.insert(thumbSet.end(), set.begin(), set.end());
    Write(out / "thumbnail" / "set", thumbSet);
    Bytes twelve(516, 0);
    Put32(twelve, 256, 12);
    for (std::uint32_t i = 0; i <= 12; ++i) Put32(twelve, 260 + 4 * i, static_cast<std::uint32_t>(516 + i * pair.size()));
    for (int i = 0; i < 12; ++i) twelve.insert(twelve.end(), pair.begin(), pair.end());
    Write(out / "tavo" / "twelve.opf", twelve);
    Write(out / "tavo" / "two-pairs.opf", set);
    Write(out / "tavo" / "snack.pac", firstSnack);
    Write(out / "tavo" / "picture.bmp", Bytes(pair.begin(), pair.begin() + 1334));

    // INI files.
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    Write(out / "ini" / "plain.ini", text("[hiyabo]\nOyatuDir=/home/user/PostPet\nCurrentRoomDir=\"/home/user/Room 1 \"\n"));
    Write(out / "ini" / "crlf.ini", text("; comment\r\n[Options]\r\nx = 1\r\n\r\n[hiyabo]\r\nOyatuDir=\r\n"));

    // Association key stores: one as we write it, one edited by hand, one that is no store of ours.
    Write(out / "keystore" / "written.keys",
          text("hiyabo keys 1\nK\t.lzh\nV\t\tlzhfileNkdo\nK\tlzhfileNkdo\nV\tPreviousExecutableSetting\tLhaplus.lzh\n"
               "K\tlzhfileNkdo\\shell\\open\\command\nV\t\t/opt/hiyabo/hiyabo %251\n"));
    Write(out / "keystore" / "handwritten.keys",
          text("# by hand\r\n\r\nhiyabo keys 1\r\nK\t.PAC\r\nV\t\tpacfileNkdo\r\n; note\r\nX\tlater\r\nK\ta\\\\b\r\n"
               "V\t\torphan\r\nK\t.pac\r\nV\tx\t100%\r\n"));
    Write(out / "keystore" / "foreign.keys", text("[Desktop Entry]\nName=x\n"));
    // Drop lists and program paths for desktop entries.
    Write(out / "urilist" / "files.txt", text("# comment\r\nfile:///home/u/a%20b.pac\r\nfile://localhost/x/%82%A0.pac\r\n"
                                              "file:/y.pac\nfile://host/z.pac\nhttps://e.com/x.pac\nfile:///v%00.pac\n"));
    Write(out / "desktopentry" / "plain", text("/opt/hiyabo/hiyabo"));
    Write(out / "desktopentry" / "reserved", text("/home/u/100% \"a\" $b `c` \\d 'e' ~f #g;h&i|j<k>l*m?n(o)p=q/hiyabo"));

    // PE files with a version resource, and a bare version resource.
    Write(out / "pe" / "version32.dll", PeWithVersion(false, "1.2.3.4"));
    Write(out / "pe" / "version64.dll", PeWithVersion(true, "6.0.98.2"));
    Write(out / "pe" / "mz-only", text("MZ"));

    // The checker's INI files: runtimes, addresses and launch lines of each kind.
    Write(out / "ranvetini" / "full.ini",
          text("[Ranvet]\r\nSilentMode=1\r\nNumbersOfDlls=3\r\nAppName=PostPet\r\n"
               "ExecuteLink=cd/setup.exe ,  next.exe\r\n[Runtimes]\r\n1=Visual Basic 6.0\r\n2=MFC\r\n3=LHA\r\n"
               "[Dlls]\r\n1=Msvbvm60.dll, Vb6jp.dll ,Oleaut32.dll\r\n2=Mfc42.dll,\r\n3=\r\n"
               "[Urls]\r\n1=https://example.org/vb6\r\n2=www.example.org\r\n3=mailto:help@example.org\r\n"));
    Write(out / "ranvetini" / "targets.ini", text("[Ranvet]\nNumbersOfDlls=40\nExecuteLink=C:\\Setup\\disk1.msi\n"
                                                  "[Dlls]\n1=a.dll\n32=b.dll\n33=c.dll\n"));
    Write(out / "ranvetini" / "address.ini", text("[ranvet]\nexecutelink=www.example.org/setup.bat\n"));

    // Listing texts, tagged for the walk that reads them.
    for (const auto& e : fs::directory_iterator(argv[2])) {
        std::string name = e.path().filename().string();
        if (e.path().extension() != ".txt") continue;
        Bytes data{static_cast<std::uint8_t>(name.find("zip") != std::string::npos ? 1 : 0)};
        Bytes body = Read(e.path());
        data.insert(data.end(), body.begin(), body.end());
        Write(out / "listing" / name, data);
    }
    std::printf("seeds written to %s\n", out.string().c_str());
    return 0;
}
