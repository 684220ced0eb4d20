// Packing, listing and extracting real archives through the capsules and our own archiver libraries.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "hiyabo/archive/ArchiveCapsules.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/UnzipCapsule.h"
#include "platform/ProgramInfo.h"

namespace fs = std::filesystem;

namespace {

// Snack-like content: a title near the front, a pattern further on, zero padding elsewhere.
std::string SnackBytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 32; i < 48 && i < size; ++i) bytes[i] = static_cast<char>(seed + i % 7);
    // A size of 1200 gets the pattern at offsets 904 to 1199, larger ones up to 1499. The seed
    // shifts the values, so files made with different seeds differ in content as well as in size.
    for (std::size_t i = 904; i < size && i < 1500; ++i) bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, so a member that was not extracted fails
    // the comparison with its non-empty source.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::int32_t> SizesByName(const std::vector<ArchiveEntry>& entries) {
    std::map<std::string, std::int32_t> sizes;
    // Keyed by the full member path, which makes the comparison independent of listing order. A
    // path listed twice would collapse into one key, so the returned count is checked apart from
    // the map.
    for (const auto& e : entries) sizes[e.Dir + e.Name] = e.Size;
    return sizes;
}

// Runs the capsules against the built libraries, with a source folder of five small files to pack.
// The program folder has to be set before the first capsule call, since the libraries are looked
// for there.
class RealArchivers : public ::testing::Test {
protected:
    void SetUp() override {
        // The build's program directory, unless the environment names another.
        const char* bin = std::getenv("HIYABO_BIN_DIR");
        // A variable that is set but empty counts as unset.
        bin_ = bin != nullptr && *bin != '\0' ? bin : HIYABO_BUILD_BIN_DIR;
        for (const char* library : {"libunlha32.so", "libunzip32.so"}) {
            // With an empty bin_ the joined path would be relative and look in the current folder,
            // so that case is tested first.
            if (bin_.empty() || !fs::exists(fs::path(bin_) / library)) {
                // Returns from SetUp and the test body is not run, but TearDown still is, with
                // root_ still empty.
                GTEST_SKIP() << library << " is not built in HIYABO_BIN_DIR (" << bin_ << ")";
            }
        }
        platform::SetProgramInfoForTesting(bin_, "hiyabo");
        ResetArchiverLibrariesForTesting();
        root_ = fs::temp_directory_path() / ("hiyabo-real-archivers-" + std::to_string(::getpid()));
        // Both tests get the same folder name when they run in one process, so leftovers have to
        // go first.
        fs::remove_all(root_);
        source_ = root_ / "snack room";
        const std::pair<const char*, std::string> files[] = {
            {"a.pac", SnackBytes(1200, 'a')},   {"おやつ.pac", SnackBytes(3000, 'o')},
            {"big.pac", SnackBytes(5000, 'b')}, {"a.osd", "36526\r\n"},
            {"note.txt", "not packed"},
        };
        for (const auto& [name, bytes] : files) Write(source_ / name, bytes);
    }

    void TearDown() override {
        ResetArchiverLibrariesForTesting();
        platform::SetProgramInfoForTesting("", "");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string bin_;
    fs::path root_;
    fs::path source_;
};

TEST_F(RealArchivers, LhaPackListAndExtract) {
    EXPECT_EQ(GetArchiverFlags(), kArchiverLha + kArchiverZip);
    EXPECT_NE(LhaVersion(), 0);
    // The folder and archive names contain blanks, so the paths must reach the archiver in one
    // piece.
    fs::path pack = root_ / "packs dir" / "room 0.paz";
    fs::create_directories(pack.parent_path());
    // One argument holds two patterns divided by a blank. Three .pac files and a.osd go in;
    // note.txt matches neither and must be missing after the extraction.
    LhaAdd(nullptr, "", pack.string(), "*.pac *.osd", source_.string() + "/");
    ASSERT_TRUE(fs::exists(pack));

    std::vector<ArchiveEntry> entries;
    // The pack holds four members, but a.osd does not match "*.pac", which leaves 3.
    EXPECT_EQ(LhaList(nullptr, pack.string(), "*.pac", entries), 3);
    EXPECT_EQ(SizesByName(entries),
              (std::map<std::string, std::int32_t>{{"a.pac", 1200}, {"big.pac", 5000}, {"おやつ.pac", 3000}}));

    fs::path out = root_ / "out dir";
    fs::create_directories(out);
    LhaExtract(nullptr, pack.string(), "*.*", out.string() + "/");
    for (const char* name : {"a.pac", "おやつ.pac", "big.pac", "a.osd"}) {
        EXPECT_EQ(Read(out / name), Read(source_ / name)) << name;
    }
    EXPECT_FALSE(fs::exists(out / "note.txt"));

    // The same archive under an "lzh" name goes through the binding's hand-over.
    fs::path lzh = root_ / "packs dir" / "ROOM.LZH";
    // A plain copy, so the bytes are the same and just the name decides which way the binding
    // goes; the upper-case ending must be recognised too.
    fs::copy_file(pack, lzh);
    EXPECT_EQ(GetArchiveKind(lzh.string()), kArchiveLha);
    EXPECT_EQ(ListArchive(nullptr, lzh.string(), "*.pac", entries), 3);
    fs::path staging = root_ / "staging";
    fs::create_directories(staging);
    ExtractFromArchive(nullptr, lzh.string(), "おやつ.pac", staging.string() + "/");
    EXPECT_EQ(Read(staging / "おやつ.pac"), Read(source_ / "おやつ.pac"));
    // Counting the folder's entries shows that nothing but the requested member was extracted.
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), fs::directory_iterator()), 1);

    // The array still holds three entries from ListArchive; a pattern without a match has to empty
    // it.
    LhaList(nullptr, pack.string(), "*.zip", entries);
    EXPECT_TRUE(entries.empty());
}

TEST_F(RealArchivers, ZipListAndExtract) {
    fs::path zip = root_ / "zip dir" / "snacks.zip";
    fs::create_directories(zip.parent_path());
    const std::pair<const char*, std::string> members[] = {
        {"snacks/a.pac", Read(source_ / "a.pac")},
        {"big.pac", Read(source_ / "big.pac")},
        {"readme.txt", "hello"},
    };
    // The zip is written with libarchive directly, so listing and extracting are tested on an
    // archive that no capsule made.
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, zip.c_str()), ARCHIVE_OK);
    for (const auto& [name, bytes] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name);
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size has to be set before the header is written, as libarchive accepts no more data
        // for the entry than it declares.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so it must happen before the archive is listed.
    archive_write_close(writer);
    archive_write_free(writer);

    EXPECT_EQ(GetArchiveKind(zip.string()), kArchiveZip);
    std::vector<ArchiveEntry> entries;
    EXPECT_EQ(ListArchive(nullptr, zip.string(), "*.pac", entries), 2);
    ASSERT_EQ(entries.size(), 2u);
    // The member was stored as "snacks/a.pac"; the listing gives its folder with a backslash.
    EXPECT_EQ(entries[0].Dir, "snacks\\");
    EXPECT_EQ(entries[0].Size, 1200);
    EXPECT_EQ(entries[1].Size, 5000);

    fs::path staging = root_ / "staging";
    fs::create_directories(staging);
    for (const auto& entry : entries) {
        // The intake trims the padding blanks of the name before extracting it.
        std::string name = entry.Name.substr(0, entry.Name.find_last_not_of(' ') + 1);
        // The name goes in without its folder, and a.pac is expected directly in the staging
        // folder.
        ExtractFromArchive(nullptr, zip.string(), name, staging.string() + "/");
    }
    EXPECT_EQ(Read(staging / "a.pac"), Read(source_ / "a.pac"));
    EXPECT_EQ(Read(staging / "big.pac"), Read(source_ / "big.pac"));
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), fs::directory_iterator()), 2);
}

}  // namespace
