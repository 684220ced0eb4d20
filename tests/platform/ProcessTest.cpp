// Starting programs with an argument list, never through a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Process.h"

namespace fs = std::filesystem;

// Starts a small script with awkward arguments and reads back what it received, then checks that a
// missing program is reported. The start does not wait for the script, so the test polls for its
// output.
TEST(StartProgram, PassesArgumentsUnchangedInTheProgramsFolder) {
    fs::path dir = fs::temp_directory_path() / ("process_test_" + std::to_string(::getpid())) / "a folder";
    fs::create_directories(dir);
    fs::path script = dir / "echo args.sh";
    fs::path out = dir / "out.txt";
    // The script writes beside the result and renames it, so the loop below cannot find a
    // half-written file.
    std::ofstream(script) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" << out.string()
                          << ".tmp\" && mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);

    ASSERT_TRUE(platform::StartProgram(script.string(), {"a b", "c;d", "$(x)"}));
    // Waits at most 100 * 50 ms, five seconds.
    for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    // A shell would have split "c;d" and run $(x).
    EXPECT_EQ(ss.str(), dir.string() + "\n[a b]\n[c;d]\n[$(x)]\n");
    fs::remove_all(dir.parent_path());
}

TEST(StartProgram, MissingProgramIsReported) {
    EXPECT_FALSE(platform::StartProgram("/no/such/program", {}));
    EXPECT_FALSE(platform::StartProgram("/no/such/postpet20.exe", {}));
}
