// INI files: reading keys of several sections, then a write that must keep the file readable.
#include "FuzzSupport.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fuzz::WriteScratch("settings.ini", data, size);
    for (const char* section : {"hiyabo", "Options", "", "a b"})
        for (const char* key : {"OyatuDir", "CurrentRoomDir", "x", ""})
            platform::ReadProfileString(path, section, key, "default");
    if (!platform::WriteProfileString(path, "hiyabo", "OyatuDir", "/home/user/snacks")) return 0;
    if (platform::ReadProfileString(path, "hiyabo", "OyatuDir", "") != "/home/user/snacks")
        fuzz::Fail("a written value does not read back");
    return 0;
}
