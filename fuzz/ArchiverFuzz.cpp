// Runs the archiver commands on one input and checks where files landed.
#include "ArchiverFuzz.h"

#include "FuzzSupport.h"

#include <string>
#include <vector>

namespace fuzz {

// Writes the input as an archive in the scratch folder, lists it, extracts it into an emptied dest
// folder and checks it in modes 1 and 2. The results of these calls are ignored, since a refused
// archive is no finding; only the names found in the two folders afterwards are judged.
void RunArchiverCommands(Archiver which, const std::uint8_t* data, std::size_t size) {
    bool lha = which == Archiver::Lha;
    std::string archive = WriteScratch(lha ? "input.lzh" : "input.zip", data, size);
    std::string dest = FreshFolder("dest");
    auto run = lha ? Unlha : UnZip;
    std::vector<char> out(30000);
    const unsigned outSize = static_cast<unsigned>(out.size());
    std::string quoted = "\"" + archive + "\"";
    run(nullptr, ((lha ? "v " : "-l ") + quoted + " *.*").c_str(), out.data(), outSize);
    // For Lha this gives e "<archive>" "<dest>/" "*.*", for Zip -e "<archive>" "<dest>/" *.* with
    // the pattern unquoted.
    run(nullptr, ((lha ? "e " : "-e ") + quoted + " \"" + dest + "\" " + (lha ? "\"*.*\"" : "*.*")).c_str(),
        out.data(), outSize);
    (lha ? UnlhaCheckArchive : UnZipCheckArchive)(archive.c_str(), 1);
    (lha ? UnlhaCheckArchive : UnZipCheckArchive)(archive.c_str(), 2);

    for (const std::string& name : Listing(ScratchDir()))
        if (name != "dest" && name != "input.lzh" && name != "input.zip") Fail("file outside the destination: " + name);
    for (const std::string& name : Listing(dest))
        if (name.rfind(".hiyabo-", 0) == 0) Fail("temporary file left behind: " + name);
}

}  // namespace fuzz
