// The association key store: any file at the store's place is read, then changed; what could be read
// must survive the change, and a store we wrote reads back the same.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/KeyStore.h"

namespace {

using platform::KeyRoot;

struct Probe {
    const char* key;
    const char* name;
};
constexpr Probe kProbes[] = {{".pac", ""}, {".lzh", ""}, {"lzhfileNkdo", "PreviousExecutableSetting"},
                             {"lzhfileNkdo\\shell\\open\\command", ""}, {"a", "b"}, {"A", "B"}};

std::vector<std::optional<std::string>> ReadProbes() {
    std::vector<std::optional<std::string>> values;
    for (const Probe& p : kProbes) values.push_back(platform::ReadKeyValue(KeyRoot::ClassesRoot, p.key, p.name));
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string home = [] {
        const std::string folder = fuzz::ScratchDir() + "data";
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        return folder;
    }();
    fuzz::FreshFolder("data");
    fuzz::FreshFolder("data/hiyabo");
    fuzz::WriteScratch("data/hiyabo/classes.keys", data, size);

    const std::vector<std::optional<std::string>> before = ReadProbes();
    const bool readable = platform::KeyStoreProblem(KeyRoot::ClassesRoot).empty();
    if (platform::WriteKeyValue(KeyRoot::ClassesRoot, "zz\\new", "v", "text\t%\r\n") != platform::kKeyOk)
        fuzz::Fail("a store in a regular file could not be written");
    if (platform::ReadKeyValue(KeyRoot::ClassesRoot, "ZZ\\NEW", "V") != "text\t%\r\n")
        fuzz::Fail("a written value does not read back");
    // A store read as a whole keeps every value through a change; one that was moved aside starts empty.
    if (readable && ReadProbes() != before) fuzz::Fail("a change lost or altered another value");
    const std::vector<std::uint8_t> once = fuzz::ReadAll(platform::KeyStoreFile(KeyRoot::ClassesRoot));
    platform::WriteKeyValue(KeyRoot::ClassesRoot, "zz\\new", "v", "text\t%\r\n");
    if (fuzz::ReadAll(platform::KeyStoreFile(KeyRoot::ClassesRoot)) != once)
        fuzz::Fail("writing a store of ours back changed it");
    platform::DeleteKeyTree(KeyRoot::ClassesRoot, "", "zz");
    if (readable && ReadProbes() != before) fuzz::Fail("a delete lost or altered another value");
    (void)home;
    return 0;
}
