// The presence test with real files: ELF libraries through dlopen and the library folders, Windows
// names found in any letter case in the current directory and in a Wine prefix.
#include <gtest/gtest.h>

#include <filesystem>

#include "RanvetTestSupport.h"
#include "ranvet/FileSearch.h"
#include "ranvet/RuntimeTable.h"

using namespace ranvet_test;
namespace fs = std::filesystem;

TEST(FileSearch, SystemLibraryLoadsAndIsFoundInTheLibraryFolders) {
    Workspace ws;
    EXPECT_TRUE(ranvet::LoadsAsModule("libc.so.6"));
    const ranvet::DllEntry libc = ranvet::TestDllFile("libc.so.6");
    EXPECT_TRUE(libc.Present);
    EXPECT_TRUE(libc.FullPath.ends_with("/libc.so.6")) << libc.FullPath;
    EXPECT_TRUE(fs::exists(libc.FullPath));
    EXPECT_EQ(libc.VersionText, "");  // ELF libraries carry no version text
}

TEST(FileSearch, OwnElfLibraryByPathAndThroughLdLibraryPath) {
    Workspace ws;
    fs::create_directories(ws.Path("libs"));
    fs::copy_file(RANVET_ELF_LIBRARY, ws.Path("libs/libRanvetCase.so"));
    // With a folder part, dlopen takes the path as it is.
    EXPECT_TRUE(ranvet::LoadsAsModule("./libs/libRanvetCase.so"));
    EXPECT_FALSE(ranvet::LoadsAsModule("libRanvetCase.so"));
    // The dynamic linker read LD_LIBRARY_PATH at start, so only the file search can find it there, and
    // it does so in any letter case.
    ws.SetEnv("LD_LIBRARY_PATH", "/nonexistent:" + ws.Path("libs"));
    const ranvet::DllEntry entry = ranvet::TestDllFile("LIBRANVETCASE.SO");
    EXPECT_TRUE(entry.Present);
    EXPECT_EQ(entry.FullPath, ws.Path("libs/libRanvetCase.so"));
}

TEST(FileSearch, EmptyAndMissingNamesAreNotPresent) {
    Workspace ws;
    EXPECT_FALSE(ranvet::LoadsAsModule(""));
    for (const char* name : {"", "Mfc42.dll", "no-such-library.so.9", "sub/missing.dll"}) {
        SCOPED_TRACE(name);
        const ranvet::DllEntry entry = ranvet::TestDllFile(name);
        EXPECT_FALSE(entry.Present);
        EXPECT_EQ(entry.FullPath, "");
        EXPECT_EQ(entry.VersionText, "");
    }
}

TEST(FileSearch, CurrentAndProgramDirectoryIgnoreLetterCase) {
    Workspace ws;
    ws.Write("UnLha32.DLL", "not a module at all");
    ws.Write("program/Unzip32.dll", "not a module either");
    ws.Write("sub/Data.Bin", "data");
    const ranvet::DllEntry lha = ranvet::TestDllFile("unlha32.dll");
    EXPECT_TRUE(lha.Present);
    EXPECT_EQ(lha.FullPath, ws.Path("UnLha32.DLL"));
    EXPECT_EQ(lha.VersionText, "");
    EXPECT_EQ(ranvet::TestDllFile("UNZIP32.DLL").FullPath, ws.Path("program/Unzip32.dll"));
    // A name with a folder part opens as a data file and is found below the current directory.
    EXPECT_TRUE(ranvet::OpensAsDataFile("sub/Data.Bin"));
    EXPECT_FALSE(ranvet::OpensAsDataFile("Data.Bin"));
    EXPECT_EQ(ranvet::SearchFile("SUB/data.bin"), ws.Path("sub/Data.Bin"));
    EXPECT_EQ(ranvet::SearchFile(ws.Path("SUB/DATA.BIN")), ws.Path("sub/Data.Bin"));
    // Folders are never taken for files.
    EXPECT_EQ(ranvet::SearchFile("sub"), "");
}

TEST(FileSearch, WindowsNamesAreFoundInTheWinePrefix) {
    if (PeDir().empty()) GTEST_SKIP() << "the MinGW-w64 test DLLs were not built";
    Workspace ws;
    const std::string prefix = ws.Path("prefix");
    fs::create_directories(prefix + "/drive_c/Windows/System32");
    fs::create_directories(prefix + "/drive_c/Windows/SysWOW64");
    fs::copy_file(PeFile("japanese_64.dll"), prefix + "/drive_c/Windows/System32/MFC42.DLL");
    fs::copy_file(PeFile("several_32.dll"), prefix + "/drive_c/Windows/SysWOW64/msvbvm60.dll");
    ws.Write("prefix/drive_c/Windows/VB6JP.DLL", "resource only");
    ws.Write("prefix/drive_c/Windows/System32/libnotwindows.so", "");
    ws.SetEnv("WINEPREFIX", prefix);

    const ranvet::DllEntry mfc = ranvet::TestDllFile("Mfc42.dll");
    EXPECT_TRUE(mfc.Present);
    EXPECT_EQ(mfc.FullPath, prefix + "/drive_c/Windows/System32/MFC42.DLL");
    EXPECT_EQ(mfc.VersionText, "1.2.3.4");
    const ranvet::DllEntry vb = ranvet::TestDllFile("MSVBVM60.DLL");
    EXPECT_EQ(vb.FullPath, prefix + "/drive_c/Windows/SysWOW64/msvbvm60.dll");
    EXPECT_EQ(vb.VersionText, "2.0.0.2");
    EXPECT_TRUE(ranvet::TestDllFile("Vb6jp.dll").Present);
    // Only Windows names are looked for there.
    EXPECT_FALSE(ranvet::TestDllFile("libnotwindows.so").Present);

    // Without WINEPREFIX the prefix is ~/.wine.
    unsetenv("WINEPREFIX");
    ws.SetEnv("HOME", ws.Path("home"));
    fs::create_directories(ws.Path("home/.wine/drive_c/windows/system32"));
    ws.Write("home/.wine/drive_c/windows/system32/ctl3d32.dll", "x");
    EXPECT_EQ(ranvet::SearchFile("Ctl3d32.dll"), ws.Path("home/.wine/drive_c/windows/system32/ctl3d32.dll"));
}

TEST(FileSearch, LinkerConfigurationAndItsIncludes) {
    Workspace ws;
    ws.Write("ld.so.conf", "# comment\ninclude conf.d/*.conf\n/opt/first\n  /opt/second  # why\nhwcap 1 nosegneg\n");
    ws.Write("conf.d/a.conf", "/opt/from-a\ninclude ../ld.so.conf\n");  // a loop ends at the depth limit
    ws.Write("conf.d/b.conf", "/opt/from-b\n");
    const auto folders = ranvet::LinkerConfigFolders(ws.Path("ld.so.conf"));
    ASSERT_GE(folders.size(), 4u);
    EXPECT_EQ(folders[0], "/opt/from-a");
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/opt/from-b"), folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/opt/second"), folders.end());
    EXPECT_LT(folders.size(), 100u);
}
