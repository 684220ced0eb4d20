// The presence test with real files: ELF libraries through dlopen and the library folders, Windows
// names found in any letter case in the current directory and in a Wine prefix.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "RanvetTestSupport.h"
#include "ranvet/FileSearch.h"
#include "ranvet/PeVersion.h"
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
    fs::copy_file(PeFile("japanese_64.dll"), prefix + "/drive_c/Windows/System32/MFC42.DLL");
    ws.Write("prefix/drive_c/Windows/VB6JP.DLL", "resource only");
    ws.Write("prefix/drive_c/Windows/System32/libnotwindows.so", "");
    ws.SetEnv("WINEPREFIX", prefix);

    // A 32-bit prefix: system32 is the system folder, whatever its files are.
    const ranvet::DllEntry mfc = ranvet::TestDllFile("Mfc42.dll");
    EXPECT_TRUE(mfc.Present);
    EXPECT_EQ(mfc.FullPath, prefix + "/drive_c/Windows/System32/MFC42.DLL");
    EXPECT_EQ(mfc.VersionText, "1.2.3.4");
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

TEST(FileSearch, SystemFoldersOfA64BitPrefixComeBeforePathForA32BitInstaller) {
    if (PeDir().empty()) GTEST_SKIP() << "the MinGW-w64 test DLLs were not built";
    Workspace ws;
    const std::string system = ws.Path("prefix/drive_c/windows/");
    struct Placed {
        std::string path;
        const char* from;
    };
    const Placed placed[] = {
        {system + "system32/msvbvm60.dll", "several_64.dll"},
        {system + "SysWOW64/MSVBVM60.DLL", "japanese_32.dll"},
        {system + "system32/only64.dll", "japanese_64.dll"},
        {system + "system32/plain.dll", "japanese_32.dll"},  // a 32-bit file there still counts
        {system + "system32/data.jpn", "none_64.dll"},       // and so does anything that is no 64-bit image
        {ws.Path("bin/msvbvm60.dll"), "several_32.dll"},     // a stray copy on PATH
        {ws.Path("bin/stray.dll"), "several_32.dll"},
    };
    for (const auto& p : placed) {
        fs::create_directories(fs::path(p.path).parent_path());
        fs::copy_file(PeFile(p.from), p.path);
    }
    std::filesystem::resize_file(system + "system32/data.jpn", 100);
    ws.SetEnv("WINEPREFIX", ws.Path("prefix"));
    ws.SetEnv("PATH", ws.Path("bin") + ":" + std::getenv("PATH"));
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"msvbvm60.dll", system + "SysWOW64/MSVBVM60.DLL"},
        {"only64.dll", ""},
        {"plain.dll", system + "system32/plain.dll"},
        {"data.jpn", system + "system32/data.jpn"},
        {"stray.dll", ws.Path("bin/stray.dll")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ranvet::DllEntry entry = ranvet::TestDllFile(c.name);
        EXPECT_EQ(entry.Present, !c.path.empty());
        EXPECT_EQ(entry.FullPath, c.path);
    }
    EXPECT_EQ(ranvet::TestDllFile("msvbvm60.dll").VersionText, "1.2.3.4");
    EXPECT_EQ(ranvet::PeImageBits(PeFile("japanese_32.dll")), 32);
    EXPECT_EQ(ranvet::PeImageBits(PeFile("none_64.dll")), 64);
    EXPECT_EQ(ranvet::PeImageBits(system + "system32/data.jpn"), 0);
}

TEST(FileSearch, PipesAreNeverOpened) {
    // A pipe opened for reading waits for a writer for ever: the checker must only look at it. A guard
    // plays the writer whenever someone waits there, so that a fault fails the test instead of hanging it.
    Workspace ws;
    fs::create_directories(ws.Path("libs"));
    fs::create_directories(ws.Path("sub"));
    const std::vector<std::string> pipes = {ws.Path("pipe.dll"), ws.Path("libs/libpipe.so"), ws.Path("sub/pipe.bin"),
                                            ws.Path("Pipe2.dll")};
    for (const auto& pipe : pipes) ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ws.SetEnv("LD_LIBRARY_PATH", ws.Path("libs"));
    std::atomic<bool> done{false}, counting{true};
    std::atomic<int> opened{0};
    std::thread guard([&] {
        while (!done) {
            for (const auto& pipe : pipes) {
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    if (counting) ++opened;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (const char* name : {"pipe.dll", "libpipe.so", "sub/pipe.bin", "./pipe.dll", "PIPE2.DLL"}) {
        SCOPED_TRACE(name);
        const ranvet::DllEntry entry = ranvet::TestDllFile(name);
        EXPECT_FALSE(entry.Present);
        EXPECT_EQ(entry.FullPath, "");
    }
    EXPECT_FALSE(ranvet::OpensAsDataFile("sub/pipe.bin"));
    EXPECT_EQ(ranvet::SearchFile("pipe.dll"), "");
    EXPECT_EQ(opened, 0) << "a pipe was opened for reading";
    // The readers of PE files, handed a pipe all the same, open it without waiting.
    counting = false;
    EXPECT_EQ(ranvet::ReadFileVersionText(ws.Path("pipe.dll")), "");
    EXPECT_EQ(ranvet::PeImageBits(ws.Path("pipe.dll")), 0);
    done = true;
    guard.join();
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
