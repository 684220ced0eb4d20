// The association key store and the registrations of Part "file associations": key layout, giving back,
// handler lookups, a damaged store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DesktopTestEnvironment.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/desktop/RegManupilate.h"
#include "platform/KeyStore.h"

namespace fs = std::filesystem;
using platform::KeyExists;
using platform::KeyRoot;

namespace {

std::string Read(const std::string& key, const std::string& name = "") {
    return RegReadString(HKEY_CLASSES_ROOT, key, name);
}

std::string StoreBytes() {
    std::ifstream in(platform::KeyStoreFile(KeyRoot::ClassesRoot), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AssociationTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAssociations(); }
    const std::string& own = TestDesktop().own;
};

}  // namespace

TEST_F(AssociationTest, NoPreviousTypeWritesTheFullTypeAndRemovingDeletesBothKeys) {
    EXPECT_EQ(AssociateExtension("pac", own, "おやつファイル", true), "");
    EXPECT_EQ(Read(".pac"), "pacfileNkdo");
    EXPECT_EQ(Read("pacfileNkdo"), "おやつファイル");
    EXPECT_EQ(Read("pacfileNkdo\\shell\\open\\command"), own + " %1");
    EXPECT_TRUE(KeyExists(KeyRoot::ClassesRoot, "pacfileNkdo"));
    EXPECT_EQ(Read("pacfileNkdo", kPreviousExecutableSetting), "");
    EXPECT_EQ(Read("pacfileNkdo\\DefaultIcon"), own + ",0");
    EXPECT_EQ(GetHandlerExecutable("pac"), own);
    EXPECT_TRUE(AssociationInEffect("pac", own));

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
    const std::string before = Read("Lhaplus.lzh\\shell\\open\\command");

    EXPECT_EQ(AssociateExtension("lzh", own, "LHAアーカイブ", true), "Lhaplus.lzh");
    EXPECT_EQ(Read(".lzh"), "lzhfileNkdo");
    EXPECT_EQ(Read("lzhfileNkdo", kPreviousExecutableSetting), "Lhaplus.lzh");
    EXPECT_EQ(Read("lzhfileNkdo\\DefaultIcon"), "/opt/lhaplus/icon.png,1");
    EXPECT_EQ(Read("Lhaplus.lzh\\DefaultIcon"), "/opt/lhaplus/icon.png,1");
    EXPECT_EQ(Read("Lhaplus.lzh\\shell\\open\\command"), before);
    EXPECT_EQ(GetPreviousHandlerExecutable("lzh"), archiver);

    EXPECT_EQ(UnassociateExtension("lzh"), 0);
    EXPECT_EQ(Read(".lzh"), "Lhaplus.lzh");
    EXPECT_FALSE(KeyExists(KeyRoot::ClassesRoot, "lzhfileNkdo"));
    EXPECT_TRUE(KeyExists(KeyRoot::ClassesRoot, "Lhaplus.lzh\\DefaultIcon"));
}

TEST_F(AssociationTest, PreviousTypeWithoutIconLeavesAnEmptyIcon) {
    RegWriteString(HKEY_CLASSES_ROOT, ".zip", "", "Other.zip");
    AssociateExtension("zip", own, "ZIPアーカイブ", true);
    EXPECT_TRUE(KeyExists(KeyRoot::ClassesRoot, "zipfileNkdo\\DefaultIcon"));
    EXPECT_EQ(Read("zipfileNkdo\\DefaultIcon"), "");
}

TEST_F(AssociationTest, AlreadyRegisteredWritesNothing) {
    AssociateExtension("paz", own, kPazDescription, true);
    const std::string store = StoreBytes();
    EXPECT_EQ(AssociateExtension("paz", own, "other text", false), "pazfileNkdo");
    EXPECT_EQ(StoreBytes(), store);
}

TEST_F(AssociationTest, RemovingAfterAnotherProgramTookTheExtensionChangesNothing) {
    AssociateExtension("zip", own, "ZIPアーカイブ", true);
    RegWriteString(HKEY_CLASSES_ROOT, ".zip", "", "Other.zip");
    const std::string store = StoreBytes();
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
        ResetAssociations();
        RegWriteString(HKEY_CLASSES_ROOT, ".lzh", "", "T");
        if (*c.verb) RegWriteString(HKEY_CLASSES_ROOT, "T\\shell", "", c.verb);
        RegWriteString(HKEY_CLASSES_ROOT, std::string("T\\shell\\") + (*c.verb ? c.verb : "open") + "\\command", "",
                       c.command);
        EXPECT_EQ(GetHandlerExecutable("lzh"), c.expected) << c.command;
    }
}

TEST_F(AssociationTest, KeyNamesIgnoreCaseAndValuesKeepEveryCharacter) {
    const std::string text = "tab\there\r\nnew line 100% \\back\\";
    RegWriteString(HKEY_CLASSES_ROOT, "Some\\Key", "Name", text);
    EXPECT_EQ(Read("SOME\\key", "name"), text);
    EXPECT_EQ(Read("some"), "");  // the key above exists without a value
    EXPECT_TRUE(KeyExists(KeyRoot::ClassesRoot, "some"));
    EXPECT_EQ(RegDeleteSubKey(HKEY_CLASSES_ROOT, "", "SOME"), platform::kKeyOk);
    EXPECT_FALSE(KeyExists(KeyRoot::ClassesRoot, "some\\key"));
    EXPECT_EQ(RegDeleteSubKey(HKEY_CLASSES_ROOT, "", "some"), platform::kKeyNotFound);
    EXPECT_EQ(RegDeleteSubKey(HKEY_CLASSES_ROOT, "missing", "x"), platform::kKeyNotFound);
    EXPECT_EQ(Read("\\shell\\open\\command"), "");  // an empty type name names no key
    EXPECT_EQ(GetOpenCommandSubKey(""), "shell\\open\\command");
}

TEST_F(AssociationTest, ValuesBeyondTheReadBufferReadAsEmpty) {
    RegWriteString(HKEY_CLASSES_ROOT, "K", "fits", std::string(kRegReadBufferSize - 1, 'a'));
    RegWriteString(HKEY_CLASSES_ROOT, "K", "long", std::string(kRegReadBufferSize, 'a'));
    EXPECT_EQ(Read("K", "fits").size(), kRegReadBufferSize - 1);
    EXPECT_EQ(Read("K", "long"), "");
}

TEST_F(AssociationTest, DamagedStoreReadsAsEmptyAndIsReplacedByTheNextWrite) {
    const std::string file = platform::KeyStoreFile(KeyRoot::ClassesRoot);
    fs::create_directories(fs::path(file).parent_path());
    const std::string damaged[] = {
        "",
        "not a key store\nK\t.pac\n",
        "hiyabo keys 1\nV\t\tpacfileNkdo\n",                // value before any key
        "hiyabo keys 1\nK\t.pac\nV\t\tbad %zz escape\n",   // broken escape
        "hiyabo keys 1\nK\t.pac\nX\tsomething\n",
        "hiyabo keys 1\nK\ta\\\\b\n",                      // empty name inside the path
        std::string("hiyabo keys 1\nK\t.pac\nV\t\tpac") + '\0' + "fileNkdo",
    };
    for (const std::string& bytes : damaged) {
        std::ofstream(file, std::ios::binary) << bytes;
        EXPECT_EQ(GetHandlerExecutable("pac"), "");
        EXPECT_EQ(GetPreviousHandlerExecutable("pac"), "");
        if (bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(Read(".pac"), "") << bytes;
        }
    }
    fs::remove(file);
    fs::create_directory(file);  // not a regular file
    EXPECT_EQ(Read(".pac"), "");
    EXPECT_NE(RegWriteString(HKEY_CLASSES_ROOT, ".pac", "", "x"), platform::kKeyOk);
    fs::remove(file);

    std::ofstream(file, std::ios::binary) << "garbage";
    EXPECT_EQ(AssociateExtension("pac", own, "おやつファイル", true), "");
    EXPECT_EQ(GetHandlerExecutable("pac"), own);
}
