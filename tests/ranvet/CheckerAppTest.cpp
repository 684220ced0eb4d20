// The INI file, the runtime table, silent mode and the launch, with real files in a private folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "RanvetTestSupport.h"
#include "common/Dialogs.h"
#include "platform/Cp932.h"
#include "platform/Process.h"
#include "platform/SafeFile.h"
#include "ranvet/CheckerApp.h"

using namespace ranvet_test;
namespace fs = std::filesystem;

namespace {

// Runs the checker on INI files and libraries written into a private workspace: finding and
// reading the INI, building the runtime table, deciding on the launch and turning a link into a
// request. LoadApp follows the loading path, from the INI's location to a filled table; launch
// tests set the path alone. Requests are caught by a recorder and messages by scripted dialogs, so
// no installer starts. The last test runs the built program itself, with a script in place of
// wine.
ranvet::CheckerApp LoadApp(const Workspace& ws) {
    ranvet::CheckerApp app;
    app.IniPath = ranvet::FindIniPath(ws.Dir(), "ranvet");
    ranvet::LoadRuntimeTable(app);
    return app;
}

}  // namespace

TEST(RuntimeTable, FileListsAreSplitAtCommasAndTrimmed) {
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    // A list has one name more than it has commas, and empty names are kept: ",," gives three,
    // "Unlha32.dll," gives two and an empty list gives one.
    const Case cases[] = {
        {"Mfc42.dll , Msvcrt.dll", {"Mfc42.dll", "Msvcrt.dll"}},
        {" \tVb6jp.dll\t ", {"Vb6jp.dll"}},
        {"", {""}},
        {"Unlha32.dll,", {"Unlha32.dll", ""}},
        {",,", {"", "", ""}},
        {"a b.dll,c", {"a b.dll", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(ranvet::SplitDllList(c.list), c.names);
    }
    std::string forty;
    // Each name brings its own comma, so the list has 41 parts, the last one empty; reading stops
    // after 32.
    for (int i = 1; i <= 40; ++i) forty += "f" + std::to_string(i) + ".dll,";
    const auto names = ranvet::SplitDllList(forty);
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names.back(), "f32.dll");
}

TEST(RuntimeTable, PresenceDecidesEachRuntimeAndTheTable) {
    Workspace ws;
    ws.Write("Mfc42.dll", "x");
    ws.Write("Msvcrt.dll", "x");
    const auto both = ranvet::MakeRuntimeEntry("MFC", "Mfc42.dll , Msvcrt.dll");
    EXPECT_TRUE(both.AllPresent);
    ASSERT_EQ(both.Files.size(), 2u);
    // A bare name in the list comes back as a full path in the workspace.
    EXPECT_EQ(both.Files[1].FullPath, ws.Path("Msvcrt.dll"));
    // An empty name counts as a missing file, so the trailing comma alone makes "Mfc42.dll,"
    // incomplete although the file is there.
    for (const char* list : {"Mfc42.dll,", "", "Mfc42.dll, Gone.dll"}) {
        SCOPED_TRACE(list);
        EXPECT_FALSE(ranvet::MakeRuntimeEntry("x", list).AllPresent);
    }
    ranvet::RuntimeTable table;
    // A table without entries is not complete; the first complete entry makes it so, and one
    // incomplete entry takes that back.
    EXPECT_FALSE(table.AllPresent);
    EXPECT_TRUE(ranvet::AddRuntime(table, both));
    EXPECT_TRUE(table.AllPresent);
    EXPECT_TRUE(ranvet::AddRuntime(table, ranvet::MakeRuntimeEntry("gone", "Gone.dll")));
    EXPECT_FALSE(table.AllPresent);
}

TEST(CheckerApp, IniFileIsFoundInAnyLetterCaseAndReadWithItsLimits) {
    Workspace ws;
    // Without a file the default name is returned, so callers get a path in either case.
    EXPECT_EQ(ranvet::FindIniPath(ws.Dir(), "ranvet"), ws.Path("ranvet.INI"));
    std::string longJapanese;
    for (int i = 0; i < 200; ++i) longJapanese += "あ";
    ws.Write("RANVET.ini",
             "[Ranvet]\nNumbersOfDlls=12abc\nSilentMode=yes\nAppName=" + std::string(300, 'a') + "\nNegative=-3\n"
             "Japanese=" + longJapanese + "\n");
    const std::string ini = ranvet::FindIniPath(ws.Dir(), "ranvet");
    EXPECT_EQ(ini, ws.Path("RANVET.ini"));
    // Leading digits count and the rest is dropped: "12abc" reads as 12.
    EXPECT_EQ(ranvet::ReadIniInt(ini, "Ranvet", "NumbersOfDlls", 0), 12);
    // The key exists, so its text without digits gives 0; the default 7 is for a missing key, as
    // with "Missing" below.
    EXPECT_EQ(ranvet::ReadIniInt(ini, "Ranvet", "SilentMode", 7), 0);
    EXPECT_EQ(ranvet::ReadIniInt(ini, "Ranvet", "Negative", 0), -3);
    EXPECT_EQ(ranvet::ReadIniInt(ini, "Ranvet", "Missing", 5), 5);
    // 300 letters are cut to 255 bytes.
    EXPECT_EQ(ranvet::ReadIniText(ini, "Ranvet", "AppName", "").size(), 255u);
    EXPECT_EQ(ranvet::ReadIniText(ini, "Ranvet", "Missing", "アプリケーション"), "アプリケーション");
    // Two bytes each in CP932: 127 characters fit, the 128th would be split.
    std::string kept;
    for (int i = 0; i < 127; ++i) kept += "あ";
    // 127 characters take 254 bytes; the one byte left of 255 stays unused.
    EXPECT_EQ(ranvet::ReadIniText(ini, "Ranvet", "Japanese", ""), kept);
}

TEST(CheckerApp, RowsAreReadUpTo32) {
    Workspace ws;
    ws.Write("there.dll", "x");
    // Asks for 40 rows, more than the table takes, to show which number is limited.
    std::string ini = "[Ranvet]\nNumbersOfDlls=40\n[Runtimes]\n";
    for (int i = 1; i <= 40; ++i) ini += std::to_string(i) + "=Runtime " + std::to_string(i) + "\n";
    ini += "[Dlls]\n";
    for (int i = 1; i <= 40; ++i) ini += std::to_string(i) + "=there.dll\n";
    ws.Write("ranvet.INI", ini);
    const auto app = LoadApp(ws);
    // The count keeps the value from the INI while the table stops at 32 rows, so loop over
    // Entries and not up to RuntimeCount.
    EXPECT_EQ(app.RuntimeCount, 40);
    ASSERT_EQ(app.Table.Entries.size(), 32u);
    EXPECT_EQ(app.Table.Entries.back().DisplayName, "Runtime 32");
    EXPECT_TRUE(app.Table.AllPresent);
}

TEST(CheckerApp, MissingKeysAndFilesAndCp932Text) {
    Workspace ws;
    ws.Write("a.dll", "x");
    // Row 2 has no "Dlls" key, so it tests one empty name; the file is CP932 as written on Windows.
    ws.Write("ranvet.INI", platform::ToCp932("[Ranvet]\r\nNumbersOfDlls=2\r\n[Runtimes]\r\n1=ランタイム一\r\n2=二\r\n"
                                             "[Dlls]\r\n1=a.dll\r\n"));
    const auto app = LoadApp(ws);
    ASSERT_EQ(app.Table.Entries.size(), 2u);
    // Names are UTF-8 in memory, whatever encoding the INI had.
    EXPECT_EQ(app.Table.Entries[0].DisplayName, "ランタイム一");
    EXPECT_TRUE(app.Table.Entries[0].AllPresent);
    ASSERT_EQ(app.Table.Entries[1].Files.size(), 1u);
    EXPECT_EQ(app.Table.Entries[1].Files[0].FileName, "");
    EXPECT_FALSE(app.Table.Entries[1].AllPresent);
    // Row 1 is complete, but a single incomplete row decides for the whole table.
    EXPECT_FALSE(app.Table.AllPresent);

    Workspace none;  // no INI file at all
    const auto empty = LoadApp(none);
    EXPECT_EQ(empty.RuntimeCount, 0);
    EXPECT_TRUE(empty.Table.Entries.empty());
    // With nothing checked the result is still "not complete", so a lost INI cannot pass as
    // success.
    EXPECT_FALSE(empty.Table.AllPresent);
}

TEST(CheckerApp, LaunchCopiesBesideAndOpensTheTarget) {
    Workspace ws;
    // Collects the requests that would otherwise start programs or open documents.
    ShellRecorder shell;
    ws.Write("a.exe", "new installer");
    // The target exists with other bytes, so the copy has to overwrite it to pass.
    ws.Write("b.exe", "old installer");
    ws.Write("ranvet.INI", "[Ranvet]\nExecuteLink=a.exe,  b.exe\n");
    ranvet::CheckerApp app;
    // The launch needs only the path: it reads the link from the INI on each call, which lets the
    // loop below change the file and reuse the same app.
    app.IniPath = ws.Path("ranvet.INI");
    ranvet::LaunchExecuteLink(app);
    EXPECT_EQ(ReadBytes(ws.Path("b.exe")), "new installer");
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].Kind, ranvet::ShellKind::Program);
    EXPECT_EQ(shell.requests[0].Target, ws.Path("b.exe"));

    struct Case {
        const char* link;
        ranvet::ShellKind kind;
        std::string target;
    };
    // A link without a comma is opened as it is, with no copy. Neither readme.txt nor Setup.EXE
    // exists here, so the name alone decides, in any letter case; the address goes to the desktop
    // although it ends in .exe.
    const Case cases[] = {
        {"readme.txt", ranvet::ShellKind::Desktop, ws.Path("readme.txt")},
        {"Setup.EXE", ranvet::ShellKind::Program, ws.Path("Setup.EXE")},
        {"https://example.org/setup.exe", ranvet::ShellKind::Desktop, "https://example.org/setup.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        shell.requests.clear();
        ws.Write("ranvet.INI", std::string("[Ranvet]\nExecuteLink=") + c.link + "\n");
        ranvet::LaunchExecuteLink(app);
        ASSERT_EQ(shell.requests.size(), 1u);
        EXPECT_EQ(shell.requests[0].Kind, c.kind);
        EXPECT_EQ(shell.requests[0].Target, c.target);
    }
    shell.requests.clear();
    ws.Write("ranvet.INI", "[Ranvet]\nExecuteLink=\n");
    ranvet::LaunchExecuteLink(app);
    EXPECT_TRUE(shell.requests.empty());
}

TEST(CheckerApp, FailedCopyLaunchesNothingAndSaysSo) {
    Workspace ws;
    ShellRecorder shell;
    ScriptedDialogs dialogs;
    // Points the global at a local object; it is cleared at the end of the test, before the object
    // goes.
    SetCurrentDialogs(&dialogs);
    ws.Write("a.exe", "new installer");
    ws.Write("b.exe", "old installer left by an earlier run");
    ranvet::CheckerApp app;
    app.IniPath = ws.Path("ranvet.INI");
    struct Case {
        const char* link;
        const char* fault;  // a file step that fails, or ""
        std::string message;
    };
    // In both cases an older b.exe is present, and starting it would run the wrong installer. The
    // first fails before anything is copied, the second at the rename, after the new bytes were
    // written.
    const Case cases[] = {
        {"gone.exe,b.exe", "", "「gone.exe」が見つかりません。\r\n次のインストールプログラムは起動しません。"},
        {"a.exe, b.exe", "rename",
         "「a.exe」を「b.exe」へコピーできませんでした。\r\n次のインストールプログラムは起動しません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        shell.requests.clear();
        dialogs.messages.clear();
        const std::string fault = c.fault;
        // An empty fault matches none of the named steps, so the first case fails only because its
        // source is missing.
        platform::SetFileFaultForTesting([&](const std::string& op, const std::string&) { return op == fault; });
        ws.Write("ranvet.INI", std::string("[Ranvet]\nExecuteLink=") + c.link + "\n");
        EXPECT_FALSE(ranvet::LaunchExecuteLink(app));
        platform::SetFileFaultForTesting({});
        EXPECT_TRUE(shell.requests.empty());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, c.message);
        EXPECT_EQ(dialogs.messages[0].caption, "ranvet");
        // The old target survives the failed rename unchanged.
        EXPECT_EQ(ReadBytes(ws.Path("b.exe")), "old installer left by an earlier run");
    }
    // A source without a target copies and opens nothing, as an empty value does.
    shell.requests.clear();
    dialogs.messages.clear();
    ws.Write("ranvet.INI", "[Ranvet]\nExecuteLink=a.exe, \n");
    EXPECT_FALSE(ranvet::LaunchExecuteLink(app));
    EXPECT_TRUE(shell.requests.empty());
    // No message either, unlike a failed copy: there was nothing to launch.
    EXPECT_TRUE(dialogs.messages.empty());
    SetCurrentDialogs(nullptr);
}

TEST(CheckerApp, CopySourceAndTargetAreTrimmedAndTheExecuteBitKept) {
    Workspace ws;
    ShellRecorder shell;
    ws.Write("cd/setup.sh", "#!/bin/sh\n");
    // Mode 0750, with a group part, so that a copy made with default bits would be noticed.
    fs::permissions(ws.Path("cd/setup.sh"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ws.Write("ranvet.INI", "[Ranvet]\nExecuteLink=cd/setup.sh \t,  \tnext.sh\n");
    ranvet::CheckerApp app;
    app.IniPath = ws.Path("ranvet.INI");
    EXPECT_TRUE(ranvet::LaunchExecuteLink(app));
    EXPECT_EQ(ReadBytes(ws.Path("next.sh")), "#!/bin/sh\n");
    // The execute bit decides how the copy is opened: without it a script goes to the desktop as a
    // document, as cd/plain.sh does in the ShellOpen test.
    EXPECT_EQ(fs::status(ws.Path("next.sh")).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].Kind, ranvet::ShellKind::Executable);
    EXPECT_EQ(shell.requests[0].Target, ws.Path("next.sh"));
    // Programs start in the checker's folder, not in the one the source came from.
    EXPECT_EQ(shell.requests[0].WorkingDirectory, ws.Dir());
}

TEST(ShellOpen, ProgramsRunAddressesAndDocumentsGoToTheDesktop) {
    Workspace ws;
    ws.Write("cd/setup.sh", "#!/bin/sh\n");
    fs::permissions(ws.Path("cd/setup.sh"), fs::perms::owner_all);
    // A real library serves as a file with an ELF header; requests are only built from it, and it
    // is not started.
    fs::copy_file(RANVET_ELF_LIBRARY, ws.Path("cd/elf"));
    fs::permissions(ws.Path("cd/elf"), fs::perms::owner_all);
    // Shows that the execute bit alone is not enough: the content must also be a script or an ELF
    // file.
    ws.Write("cd/readme.txt", "a document with its execute bit, as on a FAT medium");
    fs::permissions(ws.Path("cd/readme.txt"), fs::perms::owner_all);
    ws.Write("cd/plain.sh", "#!/bin/sh\n");  // no execute bit
    ws.Write("prefix/drive_c/Setup/Disk1.exe", "x");
    ws.SetEnv("WINEPREFIX", ws.Path("prefix"));
    fs::create_directories(ws.Path("prefix/dosdevices"));
    // Maps drive C the way wine does, by a link in dosdevices; the target is relative to that
    // folder.
    fs::create_symlink("../drive_c", ws.Path("prefix/dosdevices/c:"));
    struct Case {
        const char* target;
        ranvet::ShellKind kind;
        std::string opened;
    };
    const auto desktop = ranvet::ShellKind::Desktop;
    const auto windows = ranvet::ShellKind::Program;
    const auto direct = ranvet::ShellKind::Executable;
    // Windows endings decide by name, so those files need not exist. One letter before a colon is
    // a drive, while a longer word such as "ms-help" is an address scheme. The drive C path takes
    // the letter case found on disk, SETUP to Setup and disk1.EXE to Disk1.exe; drive D is not
    // mapped, so its path is put together as written.
    const Case cases[] = {
        {"Setup.exe", windows, ws.Path("Setup.exe")},
        {"cd/tool.COM", windows, ws.Path("cd/tool.COM")},
        {"install.bat", windows, ws.Path("install.bat")},
        {"install.Cmd", windows, ws.Path("install.Cmd")},
        {"package.msi", windows, ws.Path("package.msi")},
        {"cd/setup.sh", direct, ws.Path("cd/setup.sh")},
        {"cd/elf", direct, ws.Path("cd/elf")},
        {"cd/readme.txt", desktop, ws.Path("cd/readme.txt")},
        {"cd/plain.sh", desktop, ws.Path("cd/plain.sh")},
        {"https://example.org/setup.exe", desktop, "https://example.org/setup.exe"},
        {"www.example.org/setup", desktop, "http://www.example.org/setup"},
        {"WWW.example.org", desktop, "http://WWW.example.org"},
        {"mailto:support@example.org", desktop, "mailto:support@example.org"},
        {"ms-help:x", desktop, "ms-help:x"},
        {"C:\\SETUP\\disk1.EXE", windows, ws.Path("prefix/dosdevices/c:/Setup/Disk1.exe")},
        {"d:/setup.exe", windows, ws.Path("prefix/dosdevices/d:/setup.exe")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const ranvet::ShellRequest request = ranvet::MakeShellRequest(c.target);
        EXPECT_EQ(request.Kind, c.kind);
        EXPECT_EQ(request.Target, c.opened);
        // Only programs get a working directory, and it is the checker's folder even for files
        // under cd.
        EXPECT_EQ(request.WorkingDirectory, c.kind == desktop ? "" : ws.Dir());
    }

    // Addresses reach the desktop as addresses, never as files below the current directory.
    std::vector<std::string> urls;
    // Records the address in place of opening it and returns true, which ShellOpen passes on as
    // success.
    platform::SetDocumentOpenerForTesting([&](const std::string& url) {
        urls.push_back(url);
        return true;
    });
    for (const char* target : {"www.example.org", "mailto:support@example.org", "cd/readme.txt"})
        EXPECT_TRUE(ranvet::ShellOpen(target));
    // The opener refers to the local list above, so it must be removed before the test ends.
    platform::SetDocumentOpenerForTesting({});
    // A document reaches the desktop as a file address with its full path, since a relative one
    // would depend on the receiver's folder.
    const std::vector<std::string> expected = {"http://www.example.org", "mailto:support@example.org",
                                               "file://" + ws.Path("cd/readme.txt")};
    EXPECT_EQ(urls, expected);
}

TEST(CheckerApp, SilentModeAndConfirmationDecideTheLaunch) {
    struct Case {
        const char* what;
        bool silent;
        bool allPresent;
        bool userConfirms;
        bool windowShown;
        bool launched;
    };
    // The window is skipped only when the checker is silent and everything is present. A launch
    // needs everything present plus either silence or the user's OK; an OK with a library missing
    // starts nothing.
    const Case cases[] = {
        {"silent, all present", true, true, false, false, true},
        {"silent, one missing", true, false, true, true, false},
        {"not silent, all present, OK", false, true, true, true, true},
        {"not silent, all present, close box", false, true, false, true, false},
        {"not silent, one missing, OK", false, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace ws;
        ShellRecorder shell;
        ws.Write("here.dll", "x");
        ws.Write("next.exe", "x");
        // gone.dll is never written, so adding it to the list is what makes the row incomplete.
        ws.Write("ranvet.INI", std::string("[Ranvet]\nSilentMode=") + (c.silent ? "1" : "0") +
                                   "\nNumbersOfDlls=1\nExecuteLink=next.exe\n[Dlls]\n1=here.dll" +
                                   (c.allPresent ? "" : ",gone.dll") + "\n");
        bool shown = false;
        // The callback stands in for the window: it notes that it was called and returns the
        // user's answer. The program's result is 0 in each case, launched or not.
        EXPECT_EQ(ranvet::RunCheckerApp([&](ranvet::CheckerApp& app) {
                      shown = true;
                      EXPECT_EQ(app.IniPath, ws.Path("ranvet.INI"));
                      return c.userConfirms;
                  }),
                  0);
        EXPECT_EQ(shown, c.windowShown);
        EXPECT_EQ(shell.requests.size(), c.launched ? 1u : 0u);
    }
}

TEST(CheckerApp, SilentProgramStartsTheNextInstallerThroughWineWithoutAWindow) {
    Workspace ws;
    // The script prints its folder and then each argument on its own line. It fills a ".part" file
    // and renames it, so once the log exists it is complete.
    const std::string log = ws.Path("wine.log");
    // A stand-in wine on PATH records how it was asked to start the installer.
    ws.Write("fakebin/wine",
             "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" + log + ".part' && mv '" + log + ".part' '" + log + "'\n");
    fs::permissions(ws.Path("fakebin/wine"), fs::perms::owner_all);
    ws.Write("setup/a.exe", "installer");
    // libc.so.6 is not in the workspace, so it has to be found among the system's libraries.
    ws.Write("ranvet.INI",
             "[Ranvet]\nSilentMode=1\nNumbersOfDlls=1\nExecuteLink=setup/a.exe,  b.exe\n[Runtimes]\n1=C library\n"
             "[Dlls]\n1=libc.so.6\n");
    const std::string program = std::string(HIYABO_BIN_DIR_DEFAULT) + "/ranvet";
    int status = -1;
    // The fake folder comes first on PATH, so its wine wins over an installed one. The offscreen
    // platform lets Qt start without a display, and the timeout ends a program that waits.
    RunCommand("cd '" + ws.Dir() + "' && PATH='" + ws.Path("fakebin") + "':\"$PATH\" QT_QPA_PLATFORM=offscreen timeout 60 '" +
                   program + "'",
               &status);
    EXPECT_EQ(status, 0);  // a shown window would have waited for the user until the timeout
    EXPECT_EQ(ReadBytes(ws.Path("b.exe")), "installer");
    // The stand-in runs detached; wait for its record (a guard against a lost start, not a timing test).
    for (int i = 0; i < 300 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // In the checker's folder, which "/d ." passes on to the program.
    EXPECT_EQ(ReadBytes(log), ws.Dir() + "\nstart\n/d\n.\n/unix\n" + ws.Path("b.exe") + "\n");
}
