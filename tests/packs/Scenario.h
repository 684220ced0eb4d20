// A fridge over temporary folders with our archiver libraries loaded and the dialogs scripted, for the
// pack and intake scenarios; helpers to write snacks and run the outside tools that make archives.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "common/StringRelatedLibrary.h"
#include "data/SampleSnacks.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Rooms.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"
#include "tests/support/TempDir.h"

namespace scenario {

namespace fs = std::filesystem;

// Gives each scenario a shelf, a fridge and a current room on disk, points the global settings at
// them and has dialogs answered from a script. SetUp checks for the built archiver libraries, then
// fills the process-wide state; TearDown clears the dialogs, file faults, program info and loaded
// libraries. The free functions read, write and list files, or run an outside tool in a child
// process and reduce its outcome to true or false. Because AppSettings and the current dialogs are
// global, scenarios in one process must run one after another.
inline std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every entry of a folder by name with its bytes (folders shown as "<dir>").
inline std::map<std::string, std::string> Contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    // With an error code the iterator does not throw: a folder that cannot be opened gives an
    // empty map.
    for (const auto& e : fs::directory_iterator(dir, ec))
        files[e.path().filename().string()] = e.is_directory() ? "<dir>" : Read(e.path());
    return files;
}

// Runs a program with arguments (no shell) in `dir`; true when it exits with 0.
inline bool RunTool(const fs::path& dir, const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    // The child leaves through _exit, so it runs none of the test program's exit handlers and
    // flushes none of its copied stream buffers.
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A failed chdir or exec arrives here as 127, and a death by signal fails WIFEXITED; both
    // count as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool HaveTool(const std::string& name) {
    // "command -v" is built into the shell, hence sh. The name becomes shell text, so pass a plain
    // program name.
    return RunTool(fs::temp_directory_path(), {"sh", "-c", "command -v " + name});
}

class Fridge : public ::testing::Test {
protected:
    void SetUp() override {
        const char* env = std::getenv("HIYABO_BIN_DIR");
        bin = env != nullptr && *env != '\0' ? env : HIYABO_BIN_DIR_DEFAULT;
        // Skipping returns from SetUp before any setting is changed, but TearDown still runs.
        for (const char* library : {"libunlha32.so", "libunzip32.so"})
            if (!fs::exists(fs::path(bin) / library)) GTEST_SKIP() << library << " is not built in " << bin;
        platform::SetProgramInfoForTesting(bin, "hiyabo");
        ResetArchiverLibrariesForTesting();
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "fridge").string();
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "fridge");
        AppSettings.CurrentRoomNumber = 0;
        AppSettings.CurrentRoomDir = GetRoomDir(0);
        fs::create_directories(AppSettings.CurrentRoomDir);
        PostPetRunning = false;
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override {
        // The dialogs are a member of this fixture, so the global pointer must be dropped before
        // the fixture is destroyed.
        SetCurrentDialogs(nullptr);
        platform::SetFileFaultForTesting({});
        platform::SetProgramInfoForTesting("", "");
        ResetArchiverLibrariesForTesting();
    }
    fs::path Room() const { return AppSettings.CurrentRoomDir; }
    fs::path Shelf() const { return AppSettings.PostPetOyatuDir; }
    // A real snack file with its own title and icon.
    void Snack(const fs::path& p, const std::string& title, int icon = 0) {
        // A failed assertion in here ends this helper, not the test that called it.
        fs::create_directories(p.parent_path());
        OyatuHeader h;
        h.NumbersLeft = 3;
        h.LimitDays = 30;
        ASSERT_EQ(WriteSnackFile(p.string(), title, h, icon), "");
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : dialogs.messages) texts.push_back(m.text);
        return texts;
    }

    TempDir temp{"packs"};
    // Members are initialised in the order they are declared, so temp must stay above root.
    fs::path root = temp.path();
    std::string bin;
    ScriptedDialogs dialogs;
};

}  // namespace scenario
