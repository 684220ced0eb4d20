// The association key store and the registrations of Part "file associations": key layout, giving back,
// handler lookups, a damaged store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "DesktopTestEnvironment.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/desktop/RegManupilate.h"
#include "platform/KeyStore.h"

namespace fs = std::filesystem;
using platform::KeyExists;
using platform::KeyRoot;

namespace {

// Runs the association functions against a real key store file and checks the result both through
// registry-style reads and in the raw bytes on disk. AssociateExtension points the extension's key
// at a type key of our own and records the type it replaced; UnassociateExtension follows that
// record back. The fixture removes the store before each test, so tests about damaged, foreign or
// linked stores first put their own file at KeyStoreFile. An empty result from Read can mean a
// missing key, a missing value or one too long to read, so KeyExists is asked as well where the
// difference matters.
std::string Read(const std::string& key, const std::string& name = "") {
    return RegReadString(HKEY_CLASSES_ROOT, key, name);
}

// Takes the whole file, so two calls can prove that an operation left the store alone. A missing
// file gives an empty string.
std::string StoreBytes() {
    std::ifstream in(platform::KeyStoreFile(KeyRoot::ClassesRoot), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AssociationTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAssociations(); }
    // Refers into the static test desktop, which outlives every fixture object.
    const std::string& own = TestDesktop().own;
};

}  // namespace

TEST_F(AssociationTest, NoPreviousTypeWritesTheFullTypeAndRemovingDeletesBothKeys) {
    // The result is the name of the type the extension had before, here empty because the store
    // starts without keys.
    EXPECT_EQ(AssociateExtension("pac", own, "おやつファイル", true), "");
    EXPECT_EQ(Read(".pac"), "pacfileNkdo");
    EXPECT_EQ(Read("pacfileNkdo"), "おやつファイル");
    EXPECT_EQ(Read("pacfileNkdo\\shell\\open\\command"), own + " %1");
    EXPECT_TRUE(KeyExists(KeyRoot::ClassesRoot, "pacfileNkdo"));
    // With no previous type there is nothing to record, and removal then deletes .pac instead of
    // pointing it elsewhere.
    EXPECT_EQ(Read("pacfileNkdo", kPreviousExecutableSetting), "");
    EXPECT_EQ(Read("pacfileNkdo\\DefaultIcon"), own + ",0");
    EXPECT_EQ(GetHandlerExecutable("pac"), own);
    EXPECT_TRUE(AssociationInEffect("pac", own));

    // 0 reports that the registration was removed; the later test with a foreign type expects 1
    // when nothing was done.
    EXPECT_EQ(UnassociateExtension("pac"), 0);
    EXPECT_FALSE(KeyExists(KeyRoot::ClassesRoot, ".pac"));
    EXPECT_FALSE(KeyExists(KeyRoot::ClassesRoot, "pacfileNkdo"));
    EXPECT_EQ(GetHandlerExecutable("pac"), "");
    EXPECT_FALSE(AssociationInEffect("pac", own));
}

TEST_F(AssociationTest, PreviousTypeWithIconIsKeptAndGivenBack) {
    const std::string archiver = TestDesktop().fakeArchiver;
    RegWriteString(HKEY_CLASSES_ROOT, ".lzh", "", "Lhaplus.lzh");
    RegWriteString(HKEY_CLASSES_ROOT, "Lhaplus.lzh\\DefaultIcon", "", "/opt/lhaplus/icon.png,1");
    RegWriteString(HKEY_CLASSES_ROOT, "Lhaplus.lzh\\shell\\open\\command", "", "\"" + archiver + "\" \"%1\"");
    // Kept to show below that registering leaves the other program's own keys as they were.
    const std::string before = Read("Lhaplus.lzh\\shell\\open\\command");

    EXPECT_EQ(AssociateExtension("lzh", own, "LHAアーカイブ", true), "Lhaplus.lzh");
    EXPECT_EQ(Read(".lzh"), "lzhfileNkdo");
    // This value is the only link back to the earlier type once .lzh names ours, so giving the
    // extension back depends on it.
    EXPECT_EQ(Read("lzhfileNkdo", kPreviousExecutableSetting), "Lhaplus.lzh");
    // The icon is copied together with its index, so files keep their look while our type is in
    // charge.
    EXPECT_EQ(Read("lzhfileNkdo\\DefaultIcon"), "/opt/lhaplus/icon.png,1");
    EXPECT_EQ(Read("Lhaplus.lzh\\DefaultIcon"), "/opt/lhaplus/icon.png,1");
    EXPECT_EQ(Read("Lhaplus.lzh\\shell\\open\\command"), before);
    // Goes from .lzh through the recorded type to its open command, and returns the path without
    // the quotes and the "%1" argument.
    EXPECT_EQ(GetPreviousHandlerExecutable("lzh"), archiver);

    EXPECT_EQ(UnassociateExtension("lzh"), 0);
    EXPECT_EQ(Read(".lzh"), "Lhaplus.lzh");
    EXPECT_FALSE(KeyExists(KeyRoot::ClassesRoot, "lzhfileNkdo"));
    // Removal must stop at our own type key; the type given back still needs its subkeys.
    EXPECT_TRUE(KeyExists(KeyRoot::ClassesRoot, "Lhaplus.lzh\\DefaultIcon"));
}

TEST_F(AssociationTest, PreviousTypeWithoutIconLeavesAnEmptyIcon) {
    RegWriteString(HKEY_CLASSES_ROOT, ".zip", "", "Other.zip");
    AssociateExtension("zip", own, "ZIPアーカイブ", true);
    // Read alone could not tell an empty icon from an absent key, so the key's existence is
    // checked separately.
    EXPECT_TRUE(KeyExists(KeyRoot::ClassesRoot, "zipfileNkdo\\DefaultIcon"));
    EXPECT_EQ(Read("zipfileNkdo\\DefaultIcon"), "");
}

TEST_F(AssociationTest, AlreadyRegisteredWritesNothing) {
    AssociateExtension("paz", own, kPazDescription, true);
    const std::string store = StoreBytes();
    // The extension already names our type, so that name comes back and the different description
    // is dropped; the byte comparison below would show it if it had been stored.
    EXPECT_EQ(AssociateExtension("paz", own, "other text", false), "pazfileNkdo");
    EXPECT_EQ(StoreBytes(), store);
}

TEST_F(AssociationTest, RemovingAfterAnotherProgramTookTheExtensionChangesNothing) {
    AssociateExtension("zip", own, "ZIPアーカイブ", true);
    RegWriteString(HKEY_CLASSES_ROOT, ".zip", "", "Other.zip");
    const std::string store = StoreBytes();
    // .zip now names Other.zip and not zipfileNkdo, so giving back the older type would take the
    // extension from its new owner. The call returns 1 and leaves even our unused type key in
    // place.
    EXPECT_EQ(UnassociateExtension("zip"), 1);
    EXPECT_EQ(StoreBytes(), store);
    EXPECT_EQ(UnassociateExtension("lzh"), 1);  // never registered
}

TEST_F(AssociationTest, HandlerLookupReadsQuotedAndUnquotedCommands) {
    const std::string archiver = TestDesktop().fakeArchiver;
    struct Case {
        const char* verb;  // default of the type's "shell" key; "" for none
        std::string command;
        std::string expected;
    };
    // The path is what remains once quotes, outer spaces and %1 are gone, and it counts only if
    // such a file exists. With "/o %1" the remainder is the archiver's path followed by " /o",
    // which names no file, so the answer is empty.
    const Case cases[] = {
        {"", "\"" + archiver + "\" \"%1\"", archiver},
        {"", archiver + " %1", archiver},
        {"", "  " + archiver + "%1  ", archiver},
        {"", archiver + " /o %1", ""},  // the option is taken as part of the path
        {"", "\"" + archiver, archiver},  // no closing quote: the rest is the path
        {"", "/no/such/program %1", ""},
        {"edit", archiver + " %1", archiver},
    };
    for (const Case& c : cases) {
        // Keys of the previous case would otherwise stay: an old open command could answer for the
        // "edit" case, which writes none of its own.
        ResetAssociations();
        RegWriteString(HKEY_CLASSES_ROOT, ".lzh", "", "T");
        // The default value of the shell key chooses the verb. For "edit" only
        // T\shell\edit\command exists, so a lookup that always used "open" would find nothing.
        if (*c.verb) RegWriteString(HKEY_CLASSES_ROOT, "T\\shell", "", c.verb);
        RegWriteString(HKEY_CLASSES_ROOT, std::string("T\\shell\\") + (*c.verb ? c.verb : "open") + "\\command", "",
                       c.command);
        EXPECT_EQ(GetHandlerExecutable("lzh"), c.expected) << c.command;
    }
}

TEST_F(AssociationTest, KeyNamesIgnoreCaseAndValuesKeepEveryCharacter) {
    // Tabs and line breaks also separate the fields and lines of the store file, and backslashes
    // separate key names, so these characters show that values are escaped on writing and restored
    // on reading.
    const std::string text = "tab\there\r\nnew line 100% \\back\\";
    RegWriteString(HKEY_CLASSES_ROOT, "Some\\Key", "Name", text);
    EXPECT_EQ(Read("SOME\\key", "name"), text);
    EXPECT_EQ(Read("some"), "");  // the key above exists without a value
    EXPECT_TRUE(KeyExists(KeyRoot::ClassesRoot, "some"));
    // Deleting a key takes its subkeys along and ignores letter case, as the check of some\key
    // below confirms.
    EXPECT_EQ(RegDeleteSubKey(HKEY_CLASSES_ROOT, "", "SOME"), platform::kKeyOk);
    EXPECT_FALSE(KeyExists(KeyRoot::ClassesRoot, "some\\key"));
    EXPECT_EQ(RegDeleteSubKey(HKEY_CLASSES_ROOT, "", "some"), platform::kKeyNotFound);
    // A missing parent gives the same code as a missing key under an existing parent.
    EXPECT_EQ(RegDeleteSubKey(HKEY_CLASSES_ROOT, "missing", "x"), platform::kKeyNotFound);
    EXPECT_EQ(Read("\\shell\\open\\command"), "");  // an empty type name names no key
    // For an empty type name the sub key starts without a backslash.
    EXPECT_EQ(GetOpenCommandSubKey(""), "shell\\open\\command");
}

TEST_F(AssociationTest, ValuesBeyondTheReadBufferReadAsEmpty) {
    // One character less than the buffer size is the longest value that still reads. At the full
    // size the result is empty and not a shortened text, so a caller never works with half a path.
    RegWriteString(HKEY_CLASSES_ROOT, "K", "fits", std::string(kRegReadBufferSize - 1, 'a'));
    RegWriteString(HKEY_CLASSES_ROOT, "K", "long", std::string(kRegReadBufferSize, 'a'));
    EXPECT_EQ(Read("K", "fits").size(), kRegReadBufferSize - 1);
    EXPECT_EQ(Read("K", "long"), "");
}

TEST_F(AssociationTest, AStoreWithoutKeysReadsAsEmpty) {
    const std::string file = platform::KeyStoreFile(KeyRoot::ClassesRoot);
    // The reset removes only the store file and creates no folder, so the folder is made here
    // before writing.
    fs::create_directories(fs::path(file).parent_path());
    // A store starts with the line "hiyabo keys 1"; a K line names a key and the V lines after it
    // hold that key's values. Each entry breaks one of these rules or holds no keys. The last is
    // built from pieces because a plain literal would end at its zero byte.
    const std::string damaged[] = {
        "",
        "not a key store\nK\t.pac\n",
        "hiyabo keys 1\nV\t\tpacfileNkdo\n",                // value before any key
        "hiyabo keys 1\nK\t.pac\nX\tsomething\n",
        "hiyabo keys 1\nK\ta\\\\b\n",                      // empty name inside the path
        std::string("hiyabo keys 1\nK\t.pac\nV\t\tpac") + '\0' + "fileNkdo",
    };
    for (const std::string& bytes : damaged) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the lookup reads them.
        std::ofstream(file, std::ios::binary) << bytes;
        EXPECT_EQ(GetHandlerExecutable("pac"), "");
        EXPECT_EQ(GetPreviousHandlerExecutable("pac"), "");
        // The entry with the zero byte has an intact .pac key, so only the handler lookups are
        // checked for it, not what the damaged value reads as.
        if (bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(Read(".pac"), "") << bytes;
        }
    }
}

TEST_F(AssociationTest, AHandEditedStoreKeepsEveryRegistrationAndEveryLineItDoesNotUnderstand) {
    const std::string file = platform::KeyStoreFile(KeyRoot::ClassesRoot);
    fs::create_directories(fs::path(file).parent_path());
    fs::copy_file(fs::path(HIYABO_DESKTOP_FIXTURES) / "handwritten.keys", file, fs::copy_options::overwrite_existing);
    // Called before and after a change, with a label that tells in a failure message which of the
    // two states was wrong.
    auto everyRegistrationReads = [&](const char* when) {
        EXPECT_EQ(Read(".lzh"), "lzhfileNkdo") << when;
        EXPECT_EQ(Read("lzhfileNkdo"), "LHAアーカイブ") << when;
        EXPECT_EQ(Read("lzhfileNkdo", kPreviousExecutableSetting), "Lhaplus.lzh") << when;
        EXPECT_EQ(Read("Lhaplus.lzh\\shell\\open\\command"), "\"/opt/lhaplus/lhaplus\" \"%1\"") << when;
        EXPECT_EQ(Read(".zip"), "Other.zip") << when;  // the key is listed twice, in two letter cases
        EXPECT_EQ(Read(".zip", "Note"), "100% sure") << when;
    };
    everyRegistrationReads("as found");
    // Lines the store does not understand are no problem as long as the file is recognised as a
    // store; the next test shows the opposite case.
    EXPECT_EQ(platform::KeyStoreProblem(KeyRoot::ClassesRoot), "");

    // Adding an unrelated type makes the store write its file, which is the moment when unknown
    // lines could get lost.
    EXPECT_EQ(AssociateExtension("pac", own, "おやつファイル", true), "");
    everyRegistrationReads("after a write");
    EXPECT_EQ(GetHandlerExecutable("pac"), own);
    const std::string written = StoreBytes();
    // Comments, unknown line kinds, a key with an empty name in its path and a value under it must
    // all be written back letter for letter, since they may matter to the person or program that
    // put them there.
    for (const char* line : {"# Associations of hiyabo, tidied by hand\n", "; the archiver used before\n",
                             "X\ta line of a later version\n", "K\ta\\\\b\n",
                             "V\t\ta value of a key without a name\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line;

    EXPECT_EQ(UnassociateExtension("lzh"), 0);  // the previous handler recorded by hand is given the type back
    EXPECT_EQ(Read(".lzh"), "Lhaplus.lzh");
    EXPECT_EQ(Read(".zip"), "Other.zip");
}

TEST_F(AssociationTest, AStoreThatIsNotOursIsMovedAsideBeforeAChangeAndTheUserIsTold) {
    ScriptedDialogs dialogs;
    // Messages now land in the local object instead of on screen. The pointer is set back to null
    // at the end because the object dies with the test.
    SetCurrentDialogs(&dialogs);
    const std::string file = platform::KeyStoreFile(KeyRoot::ClassesRoot);
    const fs::path folder = fs::path(file).parent_path();
    fs::create_directories(folder);
    // Files set aside by an earlier run are cleared so that the plain ".damaged" name expected
    // below is free.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("classes.keys.damaged")) fs::remove(e.path());

    // Not a store of ours: read as empty, kept aside under a name the message gives, then a new store.
    std::ofstream(file, std::ios::binary) << "garbage\n";
    // Asked before the click, while the foreign file is still in place; the message shown by the
    // click must be this same text.
    const std::string problem = platform::KeyStoreProblem(KeyRoot::ClassesRoot);
    EXPECT_NE(problem.find(file), std::string::npos) << problem;
    EXPECT_NE(problem.find(file + ".damaged"), std::string::npos) << problem;
    AssociationMenuClicked("pac", true, own);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, problem);
    EXPECT_EQ(GetHandlerExecutable("pac"), own);
    // The old content must survive unchanged under the announced name, while the lookup above is
    // already answered from the new store.
    std::ifstream aside(file + ".damaged", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "garbage\n");
    SetCurrentDialogs(nullptr);
}

TEST_F(AssociationTest, AStoreThatIsNoRegularFileIsNeverWrittenOverNorThroughALink) {
    const std::string file = platform::KeyStoreFile(KeyRoot::ClassesRoot);
    const fs::path folder = fs::path(file).parent_path();
    fs::create_directories(folder);
    // A folder or a pipe at the store's place, directly or through a link: nothing is read, nothing written.
    const fs::path pipe = folder / "pipe";
    // mkfifo fails if the name already exists, so a leftover pipe goes first.
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The first pass puts a folder at the store's place, the second a link to the pipe. Opening a
    // pipe for reading waits for a writer, so code that opened it without checking its kind would
    // hang here.
    for (const bool viaLink : {false, true}) {
        fs::remove(file);
        if (viaLink) fs::create_symlink(pipe, file);
        else fs::create_directory(file);
        EXPECT_EQ(Read(".pac"), "");
        EXPECT_NE(RegWriteString(HKEY_CLASSES_ROOT, ".pac", "", "x"), platform::kKeyOk);
        // The message has to say that the store cannot be changed, since neither moving it aside
        // nor writing through it is allowed.
        EXPECT_NE(platform::KeyStoreProblem(KeyRoot::ClassesRoot).find("変更できません"), std::string::npos);
        // A store written by renaming a new file into place would have replaced the link, so the
        // kind of entry is checked after the failed write.
        EXPECT_TRUE(viaLink ? fs::is_symlink(file) : fs::is_directory(file));
        // Removes the link and not the pipe; for the folder it works only while the folder is
        // empty, so a file written inside would make it throw.
        fs::remove(file);
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    fs::remove(pipe);
}

TEST_F(AssociationTest, AStoreBehindALinkIsReadAndWrittenWhereTheLinkPoints) {
    const std::string file = platform::KeyStoreFile(KeyRoot::ClassesRoot);
    const fs::path elsewhere = fs::path(file).parent_path() / "synced" / "classes.keys";
    fs::create_directories(elsewhere.parent_path());
    std::ofstream(elsewhere, std::ios::binary) << "hiyabo keys 1\nK\t.lzh\nV\t\tLhaplus.lzh\n";
    // Narrows access to the owner so that the check after the change can tell whether a rewritten
    // file kept its permissions or got the default ones.
    fs::permissions(elsewhere, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(elsewhere, file);

    EXPECT_EQ(Read(".lzh"), "Lhaplus.lzh");
    EXPECT_EQ(AssociateExtension("lzh", own, "LHAアーカイブ", true), "Lhaplus.lzh");
    // Renaming a new file onto the link's own path would turn it into a regular file and cut off
    // the real store; the write has to resolve the link first.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(Read(".lzh"), "lzhfileNkdo");
    std::ifstream in(elsewhere, std::ios::binary);
    // Reads the target directly, without going through the link, to show that the new key arrived
    // there.
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("K\tlzhfileNkdo\n"), std::string::npos);
    EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(file);
    fs::remove_all(elsewhere.parent_path());
}
