// What the desktop really does after the menu entries: file types as a file manager sees them (xdg-mime on
// a GNOME desktop asks GIO), default applications, and the entries we install.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "DesktopTestEnvironment.h"
#include "common/FileRelatedLibrary.h"
#include "data/SampleSnacks.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "platform/DesktopBridge.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the program isn't on the PATH, and the tests use that to skip or to
// leave out a check.
std::string Tool(const char* name) { return QStandardPaths::findExecutable(name).toStdString(); }

// The answer comes without its line break, so it can be compared directly with a type name.
std::string FileType(const fs::path& file) {
    // On GNOME, xdg-mime asks GIO, as the file managers there do.
    return RunForOutput(Tool("xdg-mime"), {"query", "filetype", file.string()}, "GNOME");
}

// xdg-mime runs as a program of its own, so its answer comes from what is stored on disk and not
// from anything GIO holds in this process.
std::string DefaultApplication(const std::string& type) {
    return RunForOutput(Tool("xdg-mime"), {"query", "default", type});
}

// The groups of a mimeapps.list with their keys and values as written.
std::map<std::string, std::map<std::string, std::string>> MimeApps(const fs::path& file) {
    // A file that can't be opened gives an empty map, and a key repeated within a group keeps its
    // last value.
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::ifstream in(file);
    std::string line, group;
    while (std::getline(in, line)) {
        // "[Default Applications]" has 22 characters, so substr(1, 20) leaves the bare name. Other
        // lines are split at their first "=", and the value keeps its semicolons.
        if (line.starts_with("[") && line.ends_with("]")) group = line.substr(1, line.size() - 2);
        else if (const std::size_t eq = line.find('='); eq != std::string::npos && !line.starts_with("#"))
            groups[group][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return groups;
}

}  // namespace

// Ticks and clears the lzh entry over a prepared mimeapps.list, then compares the list before and
// after, key by key.
TEST(DesktopBridgeTest, GivingAnArchiveTypeBackKeepsEveryChoiceTheUserMadeForIt) {
    if (Tool("gio").empty() || Tool("update-mime-database").empty())
        GTEST_SKIP() << "gio or shared-mime-info missing (scripts/setup installs them)";
    // The reset comes before the fixture is copied, because it also sets the desktop's defaults
    // and could alter the list under test.
    ResetAssociations();
    const DesktopTestEnvironment& desktop = TestDesktop();
    const fs::path list = desktop.config / "mimeapps.list";
    // The desktop is shared by the whole test program, so an earlier test may have left a list
    // here. Without overwrite_existing the copy would throw.
    fs::copy_file(fs::path(HIYABO_DESKTOP_FIXTURES) / "mimeapps.list", list, fs::copy_options::overwrite_existing);
    platform::SetDefaultApplicationOfType("application/x-hiyabo-test-nothing", "");  // GIO reads the list again
    // Taken after the call above, so anything that call writes to the list belongs to the baseline
    // and isn't blamed on the menu entry.
    const auto before = MimeApps(list);
    ASSERT_EQ(platform::DefaultApplicationOfType("application/x-lha"), "fakelha.desktop");

    AssociationMenuClicked("lzh", true, desktop.own);
    ASSERT_EQ(platform::DefaultApplicationOfType("application/x-lha"), platform::kHiyaboDesktopId);
    AssociationMenuClicked("lzh", false, desktop.own);
    EXPECT_EQ(platform::DefaultApplicationOfType("application/x-lha"), "fakelha.desktop");
    EXPECT_EQ(DefaultApplication("application/x-lha"), "fakelha.desktop");  // as another program sees it

    // Not const, because operator[] is used on it below: a group that vanished becomes an empty
    // one and shows up as missing keys. The baseline uses at(), which throws if the fixture lacks
    // a group.
    auto after = MimeApps(list);
    for (const char* group : {"Default Applications", "Added Associations", "Removed Associations"}) {
        // text/plain has nothing to do with the lzh entry, so its lines show whether unrelated
        // choices survive the rewriting of the list.
        for (const char* type : {"application/x-lha", "text/plain"}) {
            const auto was = before.at(group).find(type);
            const auto is = after[group].find(type);
            // A key must be present on both sides or absent on both. This also guards the
            // comparison below: once it holds, a key found now was found before, so was can be
            // dereferenced.
            ASSERT_EQ(was == before.at(group).end(), is == after[group].end()) << group << " " << type;
            if (is != after[group].end()) {
                // Whole values are compared, so the order of several applications in one line
                // counts too.
                EXPECT_EQ(is->second, was->second) << group << " " << type;
            }
        }
    }
}

TEST(DesktopBridgeTest, TickedEntriesMakeHiyaboTheDesktopsChoiceAndClearedOnesGiveItBack) {
    if (Tool("xdg-mime").empty() || Tool("gio").empty() || Tool("update-mime-database").empty())
        GTEST_SKIP() << "xdg-utils, gio or shared-mime-info missing (scripts/setup installs them)";
    ResetAssociations();
    const DesktopTestEnvironment& desktop = TestDesktop();
    ASSERT_TRUE(platform::SetDefaultApplicationOfType("application/x-lha", "fakelha.desktop"));
    // Both names end in .pac, which proxy configuration scripts use as well, so the extension
    // alone can't tell them apart and the content has to decide.
    const fs::path snack = desktop.root / "apple.pac", proxy = desktop.root / "wpad.pac";
    ASSERT_EQ(WriteSnackFile(snack.string(), "りんご", OyatuHeader{}, 0), "");
    std::ofstream(proxy) << "function FindProxyForURL(url, host) {\n  return \"DIRECT\";\n}\n";

    AssociationMenuClicked("pac", true, desktop.own);
    EXPECT_EQ(FileType(snack), platform::kSnackType);
    EXPECT_NE(FileType(proxy), platform::kSnackType);
    EXPECT_EQ(DefaultApplication(platform::kSnackType), platform::kHiyaboDesktopId);
    EXPECT_TRUE(AssociationInEffect("pac", desktop.own));

    // Ticking pac must leave the archive type alone.
    EXPECT_EQ(DefaultApplication("application/x-lha"), "fakelha.desktop");
    AssociationMenuClicked("lzh", true, desktop.own);
    EXPECT_EQ(DefaultApplication("application/x-lha"), platform::kHiyaboDesktopId);
    EXPECT_TRUE(AssociationInEffect("lzh", desktop.own));
    // The previous handler is reported as the path of its executable, not as the desktop id that
    // was set above.
    EXPECT_EQ(GetPreviousHandlerExecutable("lzh"), desktop.fakeArchiver);
    AssociationMenuClicked("lzh", false, desktop.own);
    EXPECT_EQ(DefaultApplication("application/x-lha"), "fakelha.desktop");
    EXPECT_FALSE(AssociationInEffect("lzh", desktop.own));

    // Another program took the type on the desktop: the mark no longer claims it.
    ASSERT_TRUE(platform::SetDefaultApplicationOfType(platform::kSnackType, "fakelha.desktop"));
    // Nothing was cleared in our own menu since pac was ticked, so false can only come from
    // looking at the desktop's present choice.
    EXPECT_FALSE(AssociationInEffect("pac", desktop.own));
    AssociationMenuClicked("pac", true, desktop.own);  // ticking again takes it back
    EXPECT_EQ(DefaultApplication(platform::kSnackType), platform::kHiyaboDesktopId);
}

// Opens an archive through the previous application and reads back what that program recorded
// about its arguments.
TEST(DesktopBridgeTest, AnArchiveIsHandedToThePreviousDesktopApplicationAsOneFileWithoutAShell) {
    if (Tool("gio").empty() || Tool("update-mime-database").empty())
        GTEST_SKIP() << "gio or shared-mime-info missing (scripts/setup installs them)";
    ResetAssociations();
    const DesktopTestEnvironment& desktop = TestDesktop();
    ASSERT_TRUE(platform::SetDefaultApplicationOfType("application/x-lha", "fakelha.desktop"));
    AssociationMenuClicked("lzh", true, desktop.own);
    const fs::path record = desktop.bin / "fakelha.args";
    // A record left by an earlier launch would end the wait below at once and be read as this
    // one's.
    fs::remove(record);
    // A shell would split this name at its spaces, end the command at the semicolon and run the
    // touch inside $( ).
    const fs::path archive = desktop.root / "my $(touch pwned) ; & 'a\"b.lzh";
    std::ofstream(archive) << "not really an archive";

    ASSERT_TRUE(OpenWithPreviousDesktopApplication("lzh", archive.string()));
    // The archiver runs on its own, so its record is polled for up to 200 times 50 ms, 10 seconds.
    // If none appears, the lines read below stay empty and the expectations fail.
    for (int i = 0; i < 200 && !fs::exists(record); ++i) ::usleep(50 * 1000);
    std::ifstream in(record);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    // The record holds the argument count first and then the argument. A count of 1 shows that the
    // spaces didn't split the name.
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, archive.string());
    EXPECT_FALSE(fs::exists(desktop.bin / "pwned"));
    EXPECT_FALSE(fs::exists(desktop.root / "pwned"));
    AssociationMenuClicked("lzh", false, desktop.own);
}

TEST(DesktopBridgeTest, InstalledEntriesAreValidAndNameOurPrograms) {
    ResetAssociations();
    const DesktopTestEnvironment& desktop = TestDesktop();
    platform::InstallDesktopFiles(desktop.bin.string());
    const fs::path applications = desktop.data / "applications";
    for (const char* id : {platform::kHiyaboDesktopId, platform::kTavoDesktopId}) {
        ASSERT_TRUE(fs::exists(applications / id));
        // The validator is optional: without it the test still checks that the entries exist. It
        // prints nothing for a valid entry, hence the empty string.
        if (!Tool("desktop-file-validate").empty()) {
            EXPECT_EQ(RunForOutput(Tool("desktop-file-validate"), {(applications / id).string()}), "") << id;
        }
    }
    // The entry makers return text for any folder name, so /p needn't exist.
    EXPECT_NE(platform::TavoDesktopEntry("/p").find("Exec=/p/tavo %f\n"), std::string::npos);
    EXPECT_NE(platform::TavoDesktopEntry("/p").find("MimeType=application/x-tavo-image-set;"), std::string::npos);
    // The order of size, input and output has to match the command line that the thumbnailer
    // accepts.
    EXPECT_NE(platform::ThumbnailerEntry("/p").find("Exec=/p/hiyabo-thumbnailer -s %s %i %o"), std::string::npos);
    EXPECT_TRUE(fs::exists(desktop.data / "thumbnailers" / "hiyabo.thumbnailer"));
    EXPECT_TRUE(fs::exists(desktop.data / "mime" / "packages" / "hiyabo.xml"));
}

// An empty word means that the path can't be written in an entry at all.
TEST(DesktopBridgeTest, ExecWordsQuoteEveryCharacterTheDesktopWouldReadOtherwise) {
    struct Case {
        std::string path, word;
    };
    // Two layers of escaping apply. Quoting puts a backslash before a double quote, dollar,
    // backtick or backslash, then the entry's string format doubles each backslash. So a quote
    // gets two backslashes before it, and a single backslash becomes four. A percent sign is
    // doubled, and such a path is passed to env as an argument instead of standing first. Other
    // reserved characters need just the surrounding quotes, and Japanese letters not even those.
    const Case cases[] = {
        {"/opt/hiyabo/hiyabo", "/opt/hiyabo/hiyabo"},
        {"/a b/hiyabo", "\"/a b/hiyabo\""},
        {"/a\"b/x", "\"/a\\\\\"b/x\""},
        {"/a$b`c/x", "\"/a\\\\$b\\\\`c/x\""},
        {"/a\\b/x", "\"/a\\\\\\\\b/x\""},
        {"/100%/x", "env \"/100%%/x\""},
        {"/a\nb/x", ""},
        {"/a\tb/x", ""},
        {"/\x82\xA0/x", ""},  // not UTF-8: a desktop entry cannot hold it
        {"/a'b;c|d&e<f>g~h*i?j#k(l)m=n/x", "\"/a'b;c|d&e<f>g~h*i?j#k(l)m=n/x\""},
        {"/ポストペット/x", "/ポストペット/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ExecWord(c.path), c.word) << c.path;
}

// Upper-case PAZ shows that case doesn't matter, and an extension that isn't ours gives an empty
// type.
TEST(DesktopBridgeTest, ExtensionsMapToOurTypesAndTheStandardArchiveTypes) {
    EXPECT_EQ(platform::DesktopTypeOfExtension("pac"), platform::kSnackType);
    EXPECT_EQ(platform::DesktopTypeOfExtension("PAZ"), platform::kVacuumPackType);
    EXPECT_EQ(platform::DesktopTypeOfExtension("opf"), platform::kImageSetType);
    EXPECT_EQ(platform::DesktopTypeOfExtension("lzh"), "application/x-lha");
    EXPECT_EQ(platform::DesktopTypeOfExtension("zip"), "application/zip");
    EXPECT_EQ(platform::DesktopTypeOfExtension("txt"), "");
}

// Checks the quoting from end to end: GIO parses the entry and starts a script, which writes down
// its own path and its argument.
TEST(DesktopBridgeTest, AProgramFolderWithReservedCharactersIsStartedFromItsEntryAsItIs) {
    if (Tool("gio").empty()) GTEST_SKIP() << "gio missing (scripts/setup installs it)";
    const DesktopTestEnvironment& desktop = TestDesktop();
    for (const std::string name : {"100% sure", "a \"b\" $c `d` \\e", "f'g;h&i#j(k)~l"}) {
        const fs::path folder = desktop.root / name;
        fs::create_directories(folder);
        // Kept outside the folder under test, because the script writes this path between single
        // quotes and a quote in the folder's name would end them early.
        const fs::path record = desktop.root / "started.args";
        // The same record name serves all three folders, so the previous round's record must go or
        // the wait below would accept it.
        fs::remove(record);
        // Written aside and renamed in, so that the test never reads a record half written.
        std::ofstream(folder / "hiyabo") << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << record.string()
                                         << ".part' && mv '" << record.string() << ".part' '" << record.string() << "'\n";
        // The file is created without execute permission, and the entry couldn't start it like
        // that.
        fs::permissions(folder / "hiyabo", fs::perms::owner_all);
        const fs::path entry = desktop.root / "entry.desktop";
        std::ofstream(entry) << platform::HiyaboDesktopEntry(folder.string());
        if (!Tool("desktop-file-validate").empty()) {
            EXPECT_EQ(RunForOutput(Tool("desktop-file-validate"), {entry.string()}), "") << name;
        }
        // The space shows that the file reaches the program as one argument.
        const fs::path snack = desktop.root / "my snack.pac";
        // The output isn't needed. gio may return before the script has finished, so the record is
        // awaited for up to 10 seconds.
        RunForOutput(Tool("gio"), {"launch", entry.string(), snack.string()});
        for (int i = 0; i < 200 && !fs::exists(record); ++i) ::usleep(50 * 1000);
        std::ifstream in(record);
        std::string program, argument;
        std::getline(in, program);
        std::getline(in, argument);
        // The script prints $0 first, so this is the path it was really started by, also when env
        // stands in between.
        EXPECT_EQ(program, (folder / "hiyabo").string()) << name;
        EXPECT_EQ(argument, snack.string()) << name;
    }
}

// No tool is asked here, so the test needs no skip.
TEST(DesktopBridgeTest, AProgramFolderNoEntryCanNameIsRefusedWithAMessage) {
    const DesktopTestEnvironment& desktop = TestDesktop();
    // The first folder isn't valid UTF-8 and the second holds a line break. Neither can be written
    // in an entry, so the entry texts are empty and the installation returns false.
    for (const std::string folder : {"/opt/\x82\xE8\x82\xF1\x82\xB2", "/opt/a\nb"}) {
        EXPECT_EQ(platform::HiyaboDesktopEntry(folder), "");
        EXPECT_EQ(platform::ThumbnailerEntry(folder), "");
        EXPECT_FALSE(platform::InstallDesktopFiles(folder));
        const std::string problem = platform::DesktopFilesProblem(folder);
        // The message has to say that the folder can't be written in an entry, and it names the
        // folder byte for byte, even when those bytes aren't UTF-8.
        EXPECT_NE(problem.find("書けない"), std::string::npos) << problem;
        EXPECT_NE(problem.find(folder), std::string::npos) << problem;
    }
    // For a wrong encoding the message also names the encoding that is needed.
    EXPECT_NE(platform::DesktopFilesProblem("/opt/\x82\xA0").find("UTF-8"), std::string::npos);
    // An empty text means no problem, so callers can test it with empty().
    EXPECT_EQ(platform::DesktopFilesProblem(desktop.bin.string()), "");
}
