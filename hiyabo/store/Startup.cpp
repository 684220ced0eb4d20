// Start-up decisions of the fridge.
#include "Startup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Options.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "platform/ProgramInfo.h"

namespace {

// An empty path, a missing one or one that cannot be examined all give false; the error_code
// overload keeps a file system error from throwing during start-up.
bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, so bytes of a multibyte name pass through unsigned
    // char first.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::string SecondInstanceMessage(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return "ヒヤボの二重起動はできません";
    std::string file = CommandLineFile(arguments);
    std::error_code ec;
    std::string ext = Lower(GetExtension(file));
    // The extension is compared in lower case, so "A.ZIP" gets the hint too; an argument that is
    // no existing regular file ends silently.
    if (!file.empty() && std::filesystem::is_regular_file(file, ec) && (ext == "lzh" || ext == "zip"))
        return "ヒヤボは起動中です。ファイルの解凍をおこなう場合には、\r\n"
               "冷蔵庫ウィンドウにアーカイブファイルをドロップしてください";
    return "";
}

std::string CommandLineFile(const std::vector<std::string>& arguments) {
    return arguments.empty() ? "" : arguments.front();
}

bool NeedsSetupCheck(const HiyaboSettings& settings, const std::string& programDir, bool settingsFileExists) {
    // The paths are compared as plain text, so another spelling of the same folder also counts as
    // a move.
    return !IsDirectory(settings.OyatuDir) || !settingsFileExists || programDir != settings.HiyaboPath;
}

void RunSetupCheck(HiyaboSettings& settings, const std::string& programDir, bool settingsFileExists,
                   const std::string& ownShortPath, const OpenOptions& openOptions) {
    std::vector<PostPetInstall> found;
    if (settingsFileExists) {
        if (programDir != settings.HiyaboPath) {
            ShowMessage("ヒヤボのパスが変更されているようです。\r\nおやつディレクトリを再設定してください", kAppTitle,
                        MsgIcon::Exclamation);
            settings.HiyaboPath = programDir;
            settings.OyatuDir = DefaultOyatuDir(programDir);
        } else if (!IsDirectory(settings.OyatuDir)) {
            ShowMessage("おやつディレクトリのパスが見当たりません。\r\nおやつディレクトリを再設定してください",
                        kAppTitle, MsgIcon::Exclamation);
            settings.OyatuDir = DefaultOyatuDir(programDir);
        }
    } else {
        // A first start: the default folder is only a guess (a 64-bit prefix or a front end's installs
        // elsewhere), so PostPet is looked for where the user's Wine keeps it.
        found = FindPostPetInstalls(platform::WineEnvironment::FromProcess());
        if (!found.empty()) SetPostPetFolder(settings, found.front().Dir, found.front().Program);
    }
    // The default fridge is made one level at a time: its parent, the user's files folder, must be there.
    std::error_code ec;
    std::filesystem::create_directories(platform::UserFilesDirectory(programDir), ec);
    if (openOptions) openOptions(found);
    AssociateExtension("paz", ownShortPath, "真空パックファイル", true);
}

std::string OwnShortPath() {
    return GetShortPath(platform::ProgramDirectory() + "/" + platform::ProgramName());
}
