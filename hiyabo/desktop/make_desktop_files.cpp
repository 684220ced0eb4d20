// make_desktop_files OUT PROGRAM_DIR: writes the MIME package, the desktop entries and the thumbnailer entry
// of a system install whose programs live in PROGRAM_DIR, in the layout of a share/ folder under OUT.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DesktopBridge.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_desktop_files <out> <program-dir>\n", stderr);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::string programDir = argv[2];
    const std::pair<const char*, std::string> files[] = {
        {"mime/packages/hiyabo.xml", platform::MimePackageXml()},
        {"applications/hiyabo.desktop", platform::HiyaboDesktopEntry(programDir)},
        {"applications/tavo.desktop", platform::TavoDesktopEntry(programDir)},
        {"thumbnailers/hiyabo.thumbnailer", platform::ThumbnailerEntry(programDir)},
    };
    for (const auto& [relative, text] : files) {
        if (text.empty()) {  // a program folder no Exec line can name
            std::fprintf(stderr, "%s\n", platform::DesktopFilesProblem(programDir).c_str());
            return 1;
        }
        std::filesystem::create_directories((out / relative).parent_path());
        std::ofstream file(out / relative, std::ios::binary);
        if (!(file << text)) return 1;
    }
    return 0;
}
