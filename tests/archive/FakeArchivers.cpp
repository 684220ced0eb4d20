// Stand-in library fixture: temporary program and control folders, installing and reading the stand-ins.
#include "FakeArchivers.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "hiyabo/archive/ArchiveCommon.h"
#include "platform/ProgramInfo.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

void FakeArchiverTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        // Names of parameterised tests contain '/', which would add folder levels, and
        // root_.parent_path() would no longer be the folder shared by this process.
        if (c == '/') c = '_';
    }
    // A fresh folder each time, so a library path is never reused within one process.
    static int round = 0;
    name += "-" + std::to_string(++round);
    root_ = fs::temp_directory_path() / ("hiyabo-archive-" + std::to_string(::getpid())) / name;
    fs::remove_all(root_);
    program_ = root_ / "program";
    control_ = root_ / "control";
    work_ = root_ / "work dir";
    for (const auto& dir : {program_, control_, work_}) fs::create_directories(dir);
    ::setenv("HIYABO_FAKE_ARCHIVER_DIR", control_.c_str(), 1);
    platform::SetProgramInfoForTesting(program_.string(), "hiyabo");
    ResetArchiverLibrariesForTesting();
}

void FakeArchiverTest::TearDown() {
    ResetArchiverLibrariesForTesting();
    platform::SetProgramInfoForTesting("", "");
    // With an error_code a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::remove(root_.parent_path(), ec);  // only succeeds once empty
}

void FakeArchiverTest::Install(unsigned libraries) {
    const fs::path fakes = HIYABO_FAKE_ARCHIVERS;
    if (libraries & kFakeLha) fs::copy_file(fakes / "libunlha32.so", program_ / "libunlha32.so");
    if (libraries & kFakeZip) fs::copy_file(fakes / "libunzip32.so", program_ / "libunzip32.so");
    // Writes the same file name as kFakeLha. copy_file throws when the target exists, so the two
    // cannot be combined, nor one library installed twice in a test.
    if (libraries & kFakeLhaWithoutVersion) {
        fs::copy_file(fakes / "without-version" / "libunlha32.so", program_ / "libunlha32.so");
    }
}

void FakeArchiverTest::SetOutput(const std::string& tag, const std::string& bytes) {
    WriteText(control_ / (tag + ".out"), bytes);
}

void FakeArchiverTest::SetVersion(const std::string& tag, int version) {
    WriteText(control_ / (tag + ".version"), std::to_string(version));
}

void FakeArchiverTest::SetAccepts(const std::string& tag, bool accepts) {
    WriteText(control_ / (tag + ".check"), accepts ? "1" : "0");
}

std::vector<FakeCall> FakeArchiverTest::Calls(const std::string& tag) {
    std::vector<FakeCall> calls;
    // Before the first logged call there is no log file; the loop then reads nothing and the list
    // is empty.
    std::ifstream in(control_ / (tag + ".log"), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        FakeCall call;
        std::istringstream fields(line);
        std::getline(fields, call.function, '\t');
        std::getline(fields, call.number, '\t');
        std::getline(fields, call.window, '\t');
        // Read up to the line end without a tab as divider, so tabs inside a command line are
        // kept.
        std::getline(fields, call.text);
        calls.push_back(call);
    }
    return calls;
}

std::string FakeArchiverTest::MakeFile(const std::string& relative) {
    fs::path path = work_ / relative;
    fs::create_directories(path.parent_path());
    WriteText(path, "content");
    return path.string();
}
