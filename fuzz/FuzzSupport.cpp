// Scratch files for the fuzz harnesses.
#include "FuzzSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// Gives a harness one scratch folder, created on the first call of ScratchDir and shared by the
// functions that write, empty and list files in it. Paths are built by plain concatenation, so
// folder strings carry a trailing slash. Problems that would make a run meaningless go to Fail,
// which ends the process.
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "hiyabo-fuzz-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
        if (!mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
        path = pattern + "/";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

const std::string& ScratchDir() {
    // A function-level static is built once, and its destructor removes the folder on a normal
    // exit.
    static Scratch scratch;
    return scratch.path;
}

std::string FreshFolder(const std::string& name) {
    std::string folder = ScratchDir() + name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    return folder + "/";
}

std::string WriteScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::string path = ScratchDir() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("cannot write " + path);
    return path;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads keep exceptions out: a missing folder gives an empty list, and an
    // error midway ends the list there.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "fuzz finding: %s\n", why.c_str());
    // abort runs no static destructors, so the scratch folder stays behind after a finding.
    std::abort();
}

}  // namespace fuzz
