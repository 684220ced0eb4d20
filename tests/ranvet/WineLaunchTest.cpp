// The launch of the next installation program for real: a MinGW-built Windows program (as ".exe" and
// ".com"), batch files, a Linux program and a script, started in a private Wine prefix; and the library
// search in that prefix.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "RanvetTestSupport.h"
#include "common/Dialogs.h"
#include "ranvet/CheckerApp.h"
#include "ranvet/RuntimeTable.h"
#include "ranvet/ShellOpen.h"

using namespace ranvet_test;
namespace fs = std::filesystem;

namespace {

class RanvetWine : public ::testing::Test {
protected:
    static inline std::string skipReason;

    // The prefix is made once for all the cases (a minute or more the first time), then found ready.
    static void SetUpTestSuite() {
        if (RunCommand("command -v wine").empty()) skipReason = "wine is not installed (scripts/setup installs it)";
        else if (PeDir().empty() || !fs::exists(PeFile("marker_64.exe")))
            skipReason = "the MinGW-w64 test programs were not built";
        if (!skipReason.empty()) return;
        int status = -1;
        RunCommand(std::string("'") + WINE_PREFIX_SCRIPT + "' '" + RANVET_WINE_PREFIX + "' 2>&1", &status);
        if (status != 0) skipReason = "the Wine prefix could not be created";
        // The prefix's server runs before the cases start several Windows programs at once: two first starts
        // that each bring up the server can lose one of the programs. It ends a minute after its last program.
        if (skipReason.empty())
            RunCommand(std::string("WINEPREFIX='") + RANVET_WINE_PREFIX + "' wineserver -p60 >/dev/null 2>&1", &status);
    }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ws = std::make_unique<Workspace>();
        ws->SetEnv("WINEPREFIX", RANVET_WINE_PREFIX);
        ws->SetEnv("WINEARCH", "win64");
        ws->SetEnv("WINEDEBUG", "-all");
        ws->SetEnv("WINEDLLOVERRIDES", "mscoree,mshtml=");
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override {
        SetCurrentDialogs(nullptr);
        ws.reset();
    }

    // Waits for the markers the started programs write (a guard against a lost start, not a timing test).
    static bool WaitForFiles(const std::vector<std::string>& paths) {
        for (int i = 0; i < 1800; ++i) {
            if (std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return fs::exists(p); }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string System(const std::string& folder) const {
        return std::string(RANVET_WINE_PREFIX) + "/drive_c/windows/" + folder;
    }

    std::unique_ptr<Workspace> ws;
    ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(RanvetWine, EveryKindOfProgramStartsInTheCheckersFolder) {
    // The programs lie in their own folder; installer chains expect them to run in the checker's.
    fs::create_directories(ws->Path("setup"));
    fs::copy_file(PeFile("marker_64.exe"), ws->Path("setup/winprog.exe"));
    fs::copy_file(PeFile("marker_64.exe"), ws->Path("setup/comprog.COM"));
    ws->Write("setup/batch.bat", "@echo off\r\ncd > batch.marker\r\n");
    ws->Write("setup/command.cmd", "@echo off\r\ncd > command.marker\r\n");
    ws->Write("setup/script", "#!/bin/sh\npwd > script.part && mv script.part script.marker\n");
    fs::permissions(ws->Path("setup/script"), fs::perms::owner_all);
    fs::copy_file(RANVET_MARKER_PROGRAM, ws->Path("setup/linuxprog"));
    struct Case {
        const char* file;
        ranvet::ShellKind kind;
    };
    const Case cases[] = {
        {"winprog.exe", ranvet::ShellKind::Program}, {"comprog.COM", ranvet::ShellKind::Program},
        {"batch.bat", ranvet::ShellKind::Program},   {"command.cmd", ranvet::ShellKind::Program},
        {"script", ranvet::ShellKind::Executable},   {"linuxprog", ranvet::ShellKind::Executable},
    };
    std::vector<std::string> markers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string target = std::string("setup/") + c.file;
        EXPECT_EQ(ranvet::MakeShellRequest(target).Kind, c.kind);
        EXPECT_TRUE(ranvet::ShellOpen(target));
        markers.push_back(ws->Path(fs::path(c.file).stem().string() + ".marker"));
    }
    EXPECT_TRUE(WaitForFiles(markers));
    for (const auto& marker : markers) {
        SCOPED_TRACE(marker);
        EXPECT_TRUE(fs::exists(marker));
        EXPECT_FALSE(fs::exists(ws->Path("setup/" + fs::path(marker).filename().string())));
    }
    EXPECT_EQ(ReadBytes(ws->Path("script.marker")), ws->Dir() + "\n");
    EXPECT_EQ(ReadBytes(ws->Path("linuxprog.marker")), ws->Dir() + "\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RanvetWine, SilentCheckerCopiesAndStartsTheNextInstaller) {
    // The whole program: the runtime is a 32-bit library in the prefix's system folder, the copy's source
    // has a blank before the comma, and the copied installer runs in the checker's folder.
    const std::string runtime = "runtime" + std::to_string(::getpid()) + ".dll";
    fs::create_directories(System("syswow64"));
    fs::copy_file(PeFile("japanese_32.dll"), System("syswow64/") + runtime);
    fs::create_directories(ws->Path("cd/setup"));
    fs::copy_file(PeFile("marker_64.exe"), ws->Path("cd/setup/disk1.exe"));
    ws->Write("ranvet.INI",
              "[Ranvet]\r\nSilentMode=1\r\nNumbersOfDlls=1\r\nExecuteLink=cd/setup/disk1.exe , next.exe\r\n"
              "[Runtimes]\r\n1=Runtime\r\n[Dlls]\r\n1=" + runtime + "\r\n");
    const std::string program = std::string(HIYABO_BIN_DIR_DEFAULT) + "/ranvet";
    int status = -1;
    RunCommand("cd '" + ws->Dir() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" + program + "'", &status);
    fs::remove(System("syswow64/") + runtime);
    EXPECT_EQ(status, 0);  // a shown window would have waited for the user until the timeout
    EXPECT_EQ(ReadBytes(ws->Path("next.exe")), ReadBytes(PeFile("marker_64.exe")));
    EXPECT_TRUE(WaitForFiles({ws->Path("next.marker")}));
}

TEST_F(RanvetWine, CopiedScriptKeepsItsExecuteBitAndRuns) {
    ws->Write("cd/setup.sh", "#!/bin/sh\npwd > next.part && mv next.part next.marker\n");
    fs::permissions(ws->Path("cd/setup.sh"), fs::perms::owner_all);
    ws->Write("ranvet.INI", "[Ranvet]\r\nExecuteLink=cd/setup.sh\t, next\r\n");
    ranvet::CheckerApp app;
    app.IniPath = ws->Path("ranvet.INI");
    EXPECT_TRUE(ranvet::LaunchExecuteLink(app));
    EXPECT_TRUE((fs::status(ws->Path("next")).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_TRUE(WaitForFiles({ws->Path("next.marker")}));
    EXPECT_EQ(ReadBytes(ws->Path("next.marker")), ws->Dir() + "\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RanvetWine, SystemFoldersComeBeforePathAndTheirBitnessCounts) {
    // Files of this run's own names, so that cases running at once in the shared prefix never meet.
    const std::string tag = std::to_string(::getpid());
    const std::string both = "both" + tag + ".dll", only64 = "only64_" + tag + ".dll";
    fs::create_directories(System("syswow64"));
    struct Placed {
        std::string path, from;
    };
    const std::vector<Placed> placed = {
        {System("syswow64/") + both, "japanese_32.dll"},
        {System("system32/") + both, "several_64.dll"},
        {System("system32/") + only64, "japanese_64.dll"},
        {ws->Path("bin/") + both, "several_32.dll"},  // a stray copy on PATH
    };
    for (const auto& p : placed) {
        fs::create_directories(fs::path(p.path).parent_path());
        fs::copy_file(PeFile(p.from), p.path, fs::copy_options::overwrite_existing);
    }
    ws->SetEnv("PATH", ws->Path("bin") + ":" + std::getenv("PATH"));

    const ranvet::DllEntry found = ranvet::TestDllFile(both);
    EXPECT_TRUE(found.Present);
    EXPECT_EQ(found.FullPath, System("syswow64/") + both);
    EXPECT_EQ(found.VersionText, "1.2.3.4");
    // A 64-bit file in system32 is no runtime for a 32-bit installer.
    EXPECT_FALSE(ranvet::TestDllFile(only64).Present);
    for (const auto& p : placed) fs::remove(p.path);
}
