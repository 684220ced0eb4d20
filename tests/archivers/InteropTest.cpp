// Our archives read by lhasa and bsdtar; jlha's and zip's archives read by our libraries.
#include "ArcTestSupport.h"
#include "ArchiveCraft.h"
#include "platform/Cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;
using namespace arctest;

namespace {

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body; in a
// helper it would leave only the helper.
#define REQUIRE_TOOL(name) \
    if (!HaveTool(name)) GTEST_SKIP() << name << " is not installed (Debian package needed for this test)"

// GoogleTest builds a new fixture for each test, so each one has its own temporary folder and
// freshly loaded libraries.
class InteropTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can call the libraries'
    // function pointers without checking them again.
    void SetUp() override {
        ASSERT_TRUE(lha.Loaded()) << lha.loadError;
        ASSERT_TRUE(zip.Loaded()) << zip.loadError;
        src = tmp.path / "src";
        out = tmp.path / "out";
        fs::create_directories(src);
        fs::create_directories(out);
        // Snacks, a larger text-like file, an empty file and one with a Japanese name.
        files = {{"a.pac", MakeSnack(1)}, {"b.pac", MakeSnack(2)}, {"empty.pac", {}}, {"おやつ.pac", MakeSnack(3)}};
        std::string text;
        // Rows are 28 to 30 bytes long, so this file exceeds 100,000 bytes and needs several
        // encoder blocks, while its repeated words leave plenty to pack.
        for (int i = 0; i < 4000; ++i) text += "row " + std::to_string(i * 31 % 977) + " : some repeated words\n";
        files.push_back({"big.pac", std::vector<std::uint8_t>(text.begin(), text.end())});
    }
    // Writes the files under the names a tool sees: Japanese names in Shift-JIS bytes when asked.
    void WriteSources(bool shiftJisNames) {
        // Only the name on disk changes; files keeps the UTF-8 name, which the tests later use for
        // comparing.
        for (const auto& [name, data] : files)
            WriteBytes(src / (shiftJisNames ? platform::ToCp932(name) : name), data);
    }
    // The quotes keep a path with blanks together as one command word. A quote inside the path is
    // not escaped.
    std::string Q(const fs::path& p) { return "\"" + p.string() + "\""; }

    ArcLibrary lha{"libunlha32.so", "Unlha"};
    ArcLibrary zip{"libunzip32.so", "UnZip"};
    TempDir tmp;
    fs::path src, out;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

TEST_F(InteropTest, LhasaTestsListsAndExtractsOurArchives) {
    REQUIRE_TOOL("lhasa");
    WriteSources(false);
    fs::path arcPath = tmp.path / "ours.lzh";
    std::string text;
    // The base folder ends in "/" and is followed by the pattern, so members are stored under
    // their bare names, where the checks below look for them.
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " \"" + src.string() + "/\" *.pac", &text), 0) << text;

    ToolResult t = RunTool({"lhasa", "t", arcPath.string()}, tmp.path);
    EXPECT_EQ(t.exitCode, 0) << t.output;
    // Leaves out the first letter to catch both "Error" and "error".
    EXPECT_EQ(t.output.find("rror"), std::string::npos) << t.output;
    ToolResult v = RunTool({"lhasa", "v", arcPath.string()}, tmp.path);
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_NE(v.output.find("-lh5-"), std::string::npos) << v.output;
    // Four entries from the list in SetUp plus big.pac; adding a source file there changes this
    // number.
    EXPECT_NE(v.output.find("5 files"), std::string::npos) << v.output;

    // Extraction goes to the current folder, hence out as the working folder here.
    ToolResult x = RunTool({"lhasa", "xqf", arcPath.string()}, out);
    EXPECT_EQ(x.exitCode, 0) << x.output;
    for (const auto& [name, data] : files)  // lhasa keeps the stored bytes: Shift-JIS file names
        EXPECT_EQ(ReadBytes(out / platform::ToCp932(name)), data) << name;
}

TEST_F(InteropTest, BsdtarExtractsOurArchives) {
    REQUIRE_TOOL("bsdtar");
    WriteSources(false);
    fs::path arcPath = tmp.path / "ours.lzh";
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " \"" + src.string() + "/\" *.pac"), 0);
    // RunTool uses no shell, so env sets the locale for this one program. The hdrcharset option
    // makes bsdtar read the stored names as CP932 and write them in the locale's UTF-8, so the
    // Japanese name is found below without ToCp932.
    ToolResult x = RunTool({"env", "LC_ALL=C.UTF-8", "bsdtar", "-x", "--options", "hdrcharset=CP932", "-f",
                            arcPath.string()},
                           out);
    EXPECT_EQ(x.exitCode, 0) << x.output;
    for (const auto& [name, data] : files) EXPECT_EQ(ReadBytes(out / name), data) << name;
}

// The options also name the archive and the output folder of a case, so they must be unique and
// usable in a file name.
struct JlhaCase {
    const char* options;  // jlha's command letters: level, method, and "y" for Shift-JIS names
    const char* method;
};

TEST_F(InteropTest, OurLibraryReadsJlhaArchives) {
    REQUIRE_TOOL("jlha");
    WriteSources(false);
    const std::vector<JlhaCase> cases = {
        {"a0y", "-lh5-"}, {"a1y", "-lh5-"}, {"a2y", "-lh5-"},  {"a0o6y", "-lh6-"}, {"a1o6y", "-lh6-"},
        {"a2o6y", "-lh6-"}, {"a0o7y", "-lh7-"}, {"a1o7y", "-lh7-"}, {"a2o7y", "-lh7-"}, {"a0zy", "-lh0-"},
        {"a1zy", "-lh0-"}, {"a2zy", "-lh0-"},
    };
    // Each name is passed as its own argument, since no shell is there to expand a pattern.
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    for (const JlhaCase& c : cases) {
        SCOPED_TRACE(c.options);
        fs::path arcPath = tmp.path / (std::string(c.options) + ".lzh");
        std::vector<std::string> args{"jlha", c.options, arcPath.string()};
        args.insert(args.end(), names.begin(), names.end());
        ToolResult made = RunTool(args, src);
        ASSERT_TRUE(fs::exists(arcPath)) << made.output;
        EXPECT_NE(lha.check(arcPath.c_str(), 1), 0);

        std::string text;
        ASSERT_EQ(lha.Run("v " + Q(arcPath) + " *.pac", &text), 0) << text;
        std::vector<std::string> lines = Lines(text);
        for (const auto& [name, data] : files) {
            // The listing gives each member two lines: the name alone, then its columns. The whole
            // line is compared, so the name must stand without padding.
            auto it = std::find(lines.begin(), lines.end(), name);
            ASSERT_NE(it, lines.end()) << name << "\n" << text;
            ASSERT_NE(it + 1, lines.end());
            // Word 1 of the column line is the original size and word 6 the method.
            EXPECT_EQ(Word(*(it + 1), 1), std::to_string(data.size())) << name;
            // An empty file has nothing to pack, so its method is left unchecked.
            if (!data.empty()) {
                EXPECT_EQ(Word(*(it + 1), 6), c.method) << name;
            }
        }

        // A folder for each case keeps files from an earlier one from hiding a failed extraction.
        // The test does not create it, so "e" has to.
        fs::path dest = out / c.options;
        ASSERT_EQ(lha.Run("e " + Q(arcPath) + " \"" + dest.string() + "/\" \"*.*\"", &text), 0) << text;
        for (const auto& [name, data] : files) EXPECT_EQ(ReadBytes(dest / name), data) << name;
    }
}

TEST_F(InteropTest, OurLibraryReadsZipArchives) {
    REQUIRE_TOOL("zip");
    WriteSources(true);  // zip stores the name bytes it is given: Shift-JIS, without the UTF-8 flag
    fs::path zipPath = tmp.path / "z.zip";
    std::vector<std::string> args{"env", "LC_ALL=C", "zip", "-q", "-9", zipPath.string()};
    for (const auto& f : files) args.push_back(platform::ToCp932(f.first));
    ToolResult made = RunTool(args, src);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_NE(zip.check(zipPath.c_str(), 1), 0);
    std::string text;
    // The path is unquoted here, unlike in the "-e" call below, so it must not contain blanks.
    ASSERT_EQ(zip.Run("-l " + zipPath.string() + " *.pac", &text), 0) << text;
    std::vector<std::string> lines = Lines(text);
    // Two lines stand before the rows and two after them: five files make nine lines.
    ASSERT_EQ(lines.size(), 2 + files.size() + 2) << text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& line = lines[2 + i];
        // The columns fill the last 66 bytes of a row and the name, padded with blanks, comes
        // before them. Cutting from the end works for names of any byte length, but needs rows of
        // at least 66 bytes.
        std::string columns = line.substr(line.size() - 66);
        std::string name = line.substr(0, line.size() - 66);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // Looked up by name, so the rows may come in another order than files.
        auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
        ASSERT_NE(it, files.end()) << line;
        EXPECT_EQ(Word(columns, 1), std::to_string(it->second.size()));
    }
    ASSERT_EQ(zip.Run("-e " + Q(zipPath) + " \"" + out.string() + "/\" *.pac", &text), 0) << text;
    for (const auto& [name, data] : files) EXPECT_EQ(ReadBytes(out / name), data) << name;
}

// zip 3.0 stores UTF-8 names without setting the UTF-8 flag; such names are no CP932 text
// and are taken as UTF-8 (the flagged form is covered with hand-made archives).
TEST_F(InteropTest, OurLibraryReadsUnflaggedUtf8ZipNames) {
    REQUIRE_TOOL("zip");
    WriteSources(false);
    fs::path zipPath = tmp.path / "u.zip";
    std::vector<std::string> args{"env", "LC_ALL=C.UTF-8", "zip", "-q", "-UN=UTF8", zipPath.string()};
    for (const auto& f : files) args.push_back(f.first);
    ToolResult made = RunTool(args, src);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string text;
    // The pattern is the UTF-8 name, so it selects the member only if the library has read the
    // unflagged name as UTF-8.
    ASSERT_EQ(zip.Run("-e " + Q(zipPath) + " \"" + out.string() + "/\" おやつ.pac", &text), 0) << text;
    // Relies on MakeSnack giving the same bytes for the same seed as in SetUp.
    EXPECT_EQ(ReadBytes(out / "おやつ.pac"), MakeSnack(3));
}

}  // namespace

// Member sizes just past the encoder's 16384-byte blocks leave a tiny last block, which readers built
// on libarchive once rejected; each is packed from random, ramp and repetitive data and must come back
// byte for byte through our "e", bsdtar and lhasa.
TEST_F(InteropTest, MembersEndingInATinyBlockReadBackEverywhere) {
    REQUIRE_TOOL("lhasa");
    REQUIRE_TOOL("bsdtar");
    // Beyond whole blocks these leave 1, 2, 3, 32, 1, 3 and 29 bytes; 32800, for example, is 2 *
    // 16384 + 32.
    const std::size_t sizes[] = {16385, 16386, 16387, 32800, 65537, 65539, 65565};
    // A fixed start value gives the same bytes in every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto random = [&seed](std::size_t i) {
        // The state is captured by reference and runs on from size to size, so the random members
        // do not start alike. Unsigned overflow wraps, which the generator relies on.
        seed = seed * 1103515245u + 12345u;
        (void)i;
        // Uses higher bits because the lowest ones of such a generator repeat after very few
        // steps.
        return static_cast<std::uint8_t>(seed >> 16);
    };
    auto ramp = [](std::size_t i) { return static_cast<std::uint8_t>(i); };
    auto repetitive = [](std::size_t i) { return static_cast<std::uint8_t>("hiyabo "[i % 7]); };
    const std::pair<const char*, std::function<std::uint8_t(std::size_t)>> kinds[] = {
        {"random", random}, {"ramp", ramp}, {"repetitive", repetitive}};
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        fs::path from = tmp.path / kind;
        fs::create_directories(from);
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> made;
        for (std::size_t size : sizes) {
            std::vector<std::uint8_t> data(size);
            for (std::size_t i = 0; i < size; ++i) data[i] = make(i);
            std::string name = std::to_string(size) + ".pac";
            WriteBytes(from / name, data);
            // The data is moved only after it has been written to disk; made keeps it for the
            // final comparison.
            made.push_back({name, std::move(data)});
        }
        fs::path arcPath = tmp.path / (std::string(kind) + ".lzh");
        std::string text;
        ASSERT_EQ(lha.Run("a " + Q(arcPath) + " \"" + from.string() + "/\" *.pac", &text), 0) << text;
        // Random bytes hardly shrink, so those members may be stored and are left out of this
        // check.
        if (std::string(kind) != "random") {  // packed, not stored as they are
            ToolResult v = RunTool({"lhasa", "v", arcPath.string()}, tmp.path);
            EXPECT_EQ(v.output.find("-lh0-"), std::string::npos) << v.output;
        }

        // These folders lie inside the source folder, so they are created only after the archive
        // has been made from it.
        fs::path ours = tmp.path / kind / "ours", bsd = tmp.path / kind / "bsdtar", lhasa = tmp.path / kind / "lhasa";
        for (const fs::path& p : {ours, bsd, lhasa}) fs::create_directories(p);
        EXPECT_EQ(lha.Run("e " + Q(arcPath) + " \"" + ours.string() + "/\" \"*.*\"", &text), 0) << text;
        // The names are plain digits and ".pac", so no character set option is needed here.
        ToolResult b = RunTool({"bsdtar", "-x", "-f", arcPath.string()}, bsd);
        EXPECT_EQ(b.exitCode, 0) << b.output;
        ToolResult l = RunTool({"lhasa", "xqf", arcPath.string()}, lhasa);
        EXPECT_EQ(l.exitCode, 0) << l.output;
        for (const auto& [name, data] : made)
            for (const fs::path& p : {ours, bsd, lhasa}) EXPECT_EQ(ReadBytes(p / name), data) << p << " " << name;
    }
}
