// Opening a help page through the desktop's document handler.
#include "Help.h"

#include <filesystem>
#include <system_error>

#include "platform/Process.h"
#include "platform/ProgramInfo.h"

bool ShowHelpFile(const std::string& fileName) {
    const std::filesystem::path page = std::filesystem::path(platform::ProgramDirectory()) / fileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(page, ec)) return false;
    return platform::OpenDocument(page.string());
}
