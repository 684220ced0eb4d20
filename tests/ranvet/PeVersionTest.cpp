// FileVersion texts of real PE files built by MinGW-w64, checked against wrestool and Wine's DLLs,
// and malformed files that must give "" without a crash or an over-read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

#include "RanvetTestSupport.h"
#include "ranvet/PeVersion.h"

using namespace ranvet_test;

namespace {

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on without its DLLs.
#define REQUIRE_PE_FILES()                                          \
    if (PeDir().empty()) {                                          \
        GTEST_SKIP() << "the MinGW-w64 test DLLs were not built"; \
    }

// The shell's "command -v" prints where it finds a program and prints nothing for an unknown one,
// so empty output means wrestool can't be run.
bool HaveWrestool() { return !RunCommand("command -v wrestool").empty(); }

// The first version resource as wrestool extracts it (the first name and language it lists).
std::string WrestoolVersionResource(const std::string& path) {
    // Resource type 16 is the version resource. The single quotes keep a path with spaces in one
    // piece, but a path that itself holds a single quote would break the command.
    const std::string listing = RunCommand("wrestool -l --type=16 '" + path + "' 2>/dev/null");
    const auto name = listing.find("--name=");
    const auto language = listing.find("--language=");
    // With no version resource listed the result is "", the same as ReadVersionResource gives for
    // such a file, so the two can be compared directly.
    if (name == std::string::npos || language == std::string::npos) return "";
    // Each option is cut out whole, up to the next space, and handed back to wrestool unchanged:
    // "--name=1 --language=1041" gives "--name=1" here. If no space follows, the length becomes
    // huge and substr stops at the end of the listing.
    const std::string nameArg = listing.substr(name, listing.find(' ', name) - name);
    const std::string languageArg = listing.substr(language, listing.find(' ', language) - language);
    return RunCommand("wrestool -x --raw --type=16 " + nameArg + " " + languageArg + " '" + path + "' 2>/dev/null");
}

// Copies the bytes because PE offsets need not be aligned for a 32-bit read. The value comes out
// in the host's byte order, which fits PE's little-endian fields on a little-endian machine.
// Nothing checks the range: the caller must keep at + 4 within the string.
std::uint32_t Get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(std::string& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Where the parts of a PE file lie, found the plain way for the corruption cases.
struct Layout {
    std::size_t pe = 0;              // "PE\0\0"
    std::size_t sectionCount = 0;    // offset of NumberOfSections
    std::size_t resourceEntry = 0;   // offset of the resource data directory entry (RVA, size)
    std::size_t rsrcHeader = 0;      // offset of the resource section's header
    // Stays 0 when no section holds the resource RVA, which callers can test for.
    std::size_t root = 0;            // file offset of the resource tree's root
};

// Follows the headers of an intact file from the DOS header to the section that holds the
// resources. It does no bounds checks, so pass it the whole file and never a cut or damaged copy.
Layout Locate(const std::string& b) {
    Layout l;
    l.pe = Get32(b, 0x3C);
    // Skips the 4-byte signature and the 2-byte machine field.
    l.sectionCount = l.pe + 6;
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const std::size_t optional = l.pe + 24;
    // The size field has only 16 bits; the mask drops the field after it, which the 32-bit read
    // picks up too.
    const std::uint16_t optionalSize = static_cast<std::uint16_t>(Get32(b, l.pe + 20) & 0xFFFF);
    const bool plus = (Get32(b, optional) & 0xFFFF) == 0x20B;
    // The data directories start 112 bytes into a PE32+ optional header (magic 0x20B) and 96 into
    // a PE32 one. Resources are the third entry of 8 bytes each, hence 16 more.
    l.resourceEntry = optional + (plus ? 112 : 96) + 16;
    const std::uint32_t rva = Get32(b, l.resourceEntry);
    const std::size_t count = Get32(b, l.sectionCount) & 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        // Section headers are 40 bytes each and start where the optional header ends, so its
        // stored size is used, not a fixed one.
        const std::size_t h = optional + optionalSize + i * 40;
        const std::uint32_t va = Get32(b, h + 12);
        if (rva >= va && rva < va + Get32(b, h + 16)) {
            l.rsrcHeader = h;
            // Turns the RVA into a file offset: with the section at RVA 0x5000, its data at file
            // offset 0x1200 and the resources at RVA 0x5010, the root lies at 0x1210.
            l.root = Get32(b, h + 20) + (rva - va);
        }
    }
    return l;
}

}  // namespace

TEST(PeVersion, KnownFileVersionsOf32And64BitDlls) {
    REQUIRE_PE_FILES();
    struct Case {
        const char* file;
        const char* version;
    };
    const Case cases[] = {
        {"japanese_32.dll", "1.2.3.4"}, {"japanese_64.dll", "1.2.3.4"},
        // The first translation decides, not the first string table.
        {"several_32.dll", "2.0.0.2"},  {"several_64.dll", "2.0.0.2"},
        {"notable_32.dll", ""},         {"notable_64.dll", ""},
        {"none_32.dll", ""},            {"none_64.dll", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ranvet::ReadFileVersionText(PeFile(c.file)), c.version);
    }
    // Shows that the empty text for this file comes from a missing resource, not from a version
    // block without a FileVersion.
    EXPECT_TRUE(ranvet::ReadVersionResource(PeFile("none_64.dll")).empty());
}

TEST(PeVersion, ResourceBytesMatchWrestool) {
    REQUIRE_PE_FILES();
    if (!HaveWrestool()) GTEST_SKIP() << "wrestool (icoutils) is not installed";
    for (const char* file : {"japanese_32.dll", "japanese_64.dll", "several_32.dll", "several_64.dll",
                             "notable_32.dll", "none_32.dll", "none_64.dll"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ranvet::ReadVersionResource(PeFile(file)), WrestoolVersionResource(PeFile(file)));
    }
}

TEST(PeVersion, WineDllsAgreeWithWrestool) {
    if (!HaveWrestool()) GTEST_SKIP() << "wrestool (icoutils) is not installed";
    std::vector<std::string> dlls;
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/x86_64-linux-gnu/wine/i386-windows",
                            "/usr/lib/i386-linux-gnu/wine/i386-windows",
                            "/usr/lib/wine/x86_64-windows", "/usr/lib/wine/i386-windows", "/usr/lib64/wine/x86_64-windows"}) {
        for (const char* name : {"kernel32.dll", "user32.dll", "comctl32.dll", "oleaut32.dll", "msvcrt.dll", "version.dll"}) {
            std::error_code ec;
            // The error_code overload makes a folder that can't be read count as absent instead of
            // throwing.
            if (std::filesystem::exists(std::string(dir) + "/" + name, ec)) dlls.push_back(std::string(dir) + "/" + name);
        }
    }
    if (dlls.empty()) GTEST_SKIP() << "no Wine installation";
    for (const auto& dll : dlls) {
        SCOPED_TRACE(dll);
        const std::string ours = ranvet::ReadVersionResource(dll);
        const std::string theirs = WrestoolVersionResource(dll);
        EXPECT_EQ(ours.size(), theirs.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary blocks; the sizes
        // above give the first hint.
        EXPECT_TRUE(ours == theirs);
        if (!ours.empty()) {
            EXPECT_FALSE(ranvet::FileVersionFromResource(ours).empty());
        }
    }
}

TEST(PeVersion, NonPeFilesGiveNothing) {
    Workspace ws;
    ws.Write("empty.dll", "");
    ws.Write("text.dll", "just some text that is not a program");
    // Long enough to hold the header offset at 0x3C, which is 0 here and so points back at "MZ",
    // where no PE signature stands.
    ws.Write("mz.dll", std::string("MZ") + std::string(100, '\0'));
    for (const char* name : {"empty.dll", "text.dll", "mz.dll", "missing.dll"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ranvet::ReadFileVersionText(ws.Path(name)), "");
    }
    EXPECT_EQ(ranvet::ReadFileVersionText(RANVET_ELF_LIBRARY), "");
}

TEST(PeVersion, CutFilesGiveNothingOrTheWholeAnswer) {
    REQUIRE_PE_FILES();
    Workspace ws;
    for (const char* file : {"japanese_32.dll", "several_64.dll"}) {
        const std::string whole = ReadBytes(PeFile(file));
        const std::string expected = ranvet::ReadFileVersionText(PeFile(file));
        const Layout l = Locate(whole);
        // Every cut in the headers, cuts every few bytes through the resource tree, and a sweep of the rest.
        std::vector<std::size_t> lengths;
        for (std::size_t n = 0; n < 512; ++n) lengths.push_back(n);
        for (std::size_t n = l.root; n < l.root + 1024 && n < whole.size(); n += 7) lengths.push_back(n);
        for (std::size_t n = 512; n < whole.size(); n += 251) lengths.push_back(n);
        for (std::size_t length : lengths) {
            ws.Write("cut.dll", whole.substr(0, length));
            const std::string got = ranvet::ReadFileVersionText(ws.Path("cut.dll"));
            // A cut behind the version data may still give the full text, but a shortened version
            // such as "1.2.3" must never come out.
            ASSERT_TRUE(got.empty() || got == expected) << file << " cut at " << length << ": " << got;
            // At this length not one byte of the resource tree is left.
            if (length <= l.root) {
                ASSERT_EQ(got, "") << file << " cut at " << length;
            }
        }
    }
}

TEST(PeVersion, CorruptOffsetsAndLoopsGiveNothing) {
    REQUIRE_PE_FILES();
    Workspace ws;
    for (const char* file : {"japanese_32.dll", "japanese_64.dll"}) {
        const std::string good = ReadBytes(PeFile(file));
        const Layout l = Locate(good);
        // With no root found, all offsets below would point into the wrong part of the file.
        ASSERT_NE(l.root, 0u) << file;
        // The tree's root: 16-byte header, then the type entries; the version type's entry points to its
        // name directory, whose first entry points to the language directory.
        const std::size_t typeEntry = l.root + 16;
        // The corruptions rely on the version type being the first entry of the root.
        ASSERT_EQ(Get32(good, typeEntry), 16u) << file;
        // The high bit marks an offset to a subdirectory and is masked off; offsets in the tree
        // count from the root, not from the start of the file.
        const std::size_t nameDir = l.root + (Get32(good, typeEntry + 4) & 0x7FFFFFFF);
        const std::size_t languageDir = l.root + (Get32(good, nameDir + 16 + 4) & 0x7FFFFFFF);
        // This entry leads to a leaf, so its high bit is clear and needs no mask.
        const std::size_t dataEntry = l.root + Get32(good, languageDir + 16 + 4);

        struct Corruption {
            const char* what;
            std::function<void(std::string&)> apply;
        };
        const Corruption corruptions[] = {
            {"PE header offset past the end", [&](std::string& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
            {"65535 sections", [&](std::string& b) { Put16(b, l.sectionCount, 0xFFFF); }},
            {"resource RVA outside every section", [&](std::string& b) { Put32(b, l.resourceEntry, 0x7FFFFFF0u); }},
            {"resource section's data past the end", [&](std::string& b) { Put32(b, l.rsrcHeader + 20, 0x7FFFFFF0u); }},
            {"resource section's raw size huge", [&](std::string& b) {
                 // Raising both the raw and the virtual size makes the far type offset set below
                 // look as if it lay inside the section, so only a check against the real file
                 // size can reject it.
                 Put32(b, l.rsrcHeader + 16, 0xFFFFFFF0u);
                 Put32(b, l.rsrcHeader + 8, 0xFFFFFFF0u);
                 Put32(b, typeEntry + 4, 0x80000000u | 0x7FFFFF00u);
             }},
            {"65535 entries in the root", [&](std::string& b) { Put16(b, l.root + 14, 0xFFFF); }},
            {"type entry loops to the root", [&](std::string& b) { Put32(b, typeEntry + 4, 0x80000000u); }},
            {"language directory loops to itself",
             [&](std::string& b) { Put32(b, languageDir + 16 + 4, 0x80000000u | static_cast<std::uint32_t>(languageDir - l.root)); }},
            {"name directory points to a leaf", [&](std::string& b) { Put32(b, nameDir + 16 + 4, 0); }},
            {"data RVA outside the file", [&](std::string& b) { Put32(b, dataEntry, 0x7FFFFFF0u); }},
            {"data size huge", [&](std::string& b) { Put32(b, dataEntry + 4, 0xFFFFFFFFu); }},
            {"version block length zero", [&](std::string& b) {
                 // The leaf stores an RVA, not a tree offset. Its distance from the root's RVA,
                 // added to the root's file offset, gives the block: RVA 0x5058 with the root at
                 // RVA 0x5000 and file offset 0x1200 gives 0x1258.
                 const std::size_t data = l.root + (Get32(b, dataEntry) - Get32(b, l.resourceEntry));
                 // The block's first 16 bits are its own length.
                 Put16(b, data, 0);
             }},
            {"version block longer than its data", [&](std::string& b) {
                 const std::size_t data = l.root + (Get32(b, dataEntry) - Get32(b, l.resourceEntry));
                 Put16(b, data, 0xFFFF);
             }},
        };
        for (const auto& c : corruptions) {
            SCOPED_TRACE(std::string(file) + ": " + c.what);
            // Each case starts from the good bytes, so damage doesn't add up.
            std::string bytes = good;
            c.apply(bytes);
            ws.Write("bad.dll", bytes);
            const std::string got = ranvet::ReadFileVersionText(ws.Path("bad.dll"));
            // A huge data size is cut to the 16-bit block length, which still reads the version.
            if (std::string(c.what) == "data size huge") {
                EXPECT_TRUE(got.empty() || got == "1.2.3.4");
            } else {
                EXPECT_EQ(got, "");
            }
        }
    }
}

TEST(PeVersion, EveryDamagedByteOfTheVersionBlockIsSafe) {
    REQUIRE_PE_FILES();
    const std::string resource = ranvet::ReadVersionResource(PeFile("several_32.dll"));
    ASSERT_FALSE(resource.empty());
    // The undamaged block must parse first, or the sweep below would only exercise an early exit.
    EXPECT_EQ(ranvet::FileVersionFromResource(resource), "2.0.0.2");
    for (std::size_t i = 0; i < resource.size(); ++i) {
        // In the high byte of a 16-bit length, 0xFF gives at least 65280 and 0x7F at least 32512,
        // while 0 can shrink it below its contents.
        for (char value : {'\0', '\xFF', '\x7F'}) {
            std::string damaged = resource;
            // The results are dropped, since damage in an unrelated byte may leave the version
            // readable; the calls only have to return. The second call gets the first i bytes,
            // which end just before the damage, so it tests plain truncation at every length from
            // 0 up.
            damaged[i] = value;
            (void)ranvet::FileVersionFromResource(damaged);
            (void)ranvet::FileVersionFromResource(damaged.substr(0, i));
        }
    }
}
