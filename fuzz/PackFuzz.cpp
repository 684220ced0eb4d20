// Pack round trip: the input is cut into up to four files (each a 2-byte little-endian length, then
// that many bytes; the last takes what is left), "a" packs them, and our "e" and lhasa must give every
// file back byte for byte.
#include "ArchiverFuzz.h"
#include "FuzzSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool HaveLhasa() {
    static const bool have = [] {
        if (std::getenv("HIYABO_FUZZ_NO_LHASA")) return false;
        return std::system("command -v lhasa >/dev/null 2>&1") == 0;
    }();
    return have;
}

// lhasa extracts into `folder`; true when it ran and succeeded.
bool RunLhasa(const std::string& archive, const std::string& folder) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        execlp("lhasa", "lhasa", "xqf", archive.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::uint8_t>> files;
    std::size_t at = 0;
    while (files.size() < 4 && at <= size) {
        if (files.size() == 3 || size - at < 2) {
            files.emplace_back(data + at, data + size);
            break;
        }
        std::size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        length = std::min(length, size - at);
        files.emplace_back(data + at, data + at + length);
        at += length;
    }
    std::string src = fuzz::FreshFolder("src");
    for (std::size_t i = 0; i < files.size(); ++i)
        fuzz::WriteScratch("src/f" + std::to_string(i) + ".pac", files[i].data(), files[i].size());
    std::string archive = fuzz::ScratchDir() + "pack.lzh";
    unlink(archive.c_str());
    std::vector<char> out(30000);
    const unsigned outSize = static_cast<unsigned>(out.size());
    if (Unlha(nullptr, ("a \"" + archive + "\" \"" + src + "\" *.pac").c_str(), out.data(), outSize) != 0)
        fuzz::Fail(std::string("a failed: ") + out.data());
    std::string ours = fuzz::FreshFolder("ours");
    if (Unlha(nullptr, ("e \"" + archive + "\" \"" + ours + "\" \"*.*\"").c_str(), out.data(), outSize) != 0)
        fuzz::Fail(std::string("e failed: ") + out.data());
    std::string lhasa = fuzz::FreshFolder("lhasa");
    bool withLhasa = HaveLhasa();
    if (withLhasa && !RunLhasa(archive, lhasa)) fuzz::Fail("lhasa could not extract what a wrote");
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string name = "f" + std::to_string(i) + ".pac";
        if (fuzz::ReadAll(ours + name) != files[i]) fuzz::Fail("e gave back another " + name);
        if (withLhasa && fuzz::ReadAll(lhasa + name) != files[i]) fuzz::Fail("lhasa gave back another " + name);
    }
    return 0;
}
