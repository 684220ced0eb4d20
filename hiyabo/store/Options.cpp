// Options: the PostPet folder check, the fridge and its rooms, and the new settings.
#include "Options.h"

#include "hiyabo/store/Reminders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Startup.h"
#include "common/Dialogs.h"
#include "common/OpfImageSet.h"
#include "common/StringRelatedLibrary.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Rooms.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Regular files of `dir` (links followed) whose names pass `matches`, in directory listing order.
template <typename Match>
std::vector<std::string> FilesMatching(const std::string& dir, Match matches) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (matches(Lower(name))) names.push_back(name);
    }
    return names;
}


bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace

std::vector<OpfFileEntry> ListOpfFiles(const std::string& programDir) {
    std::vector<OpfFileEntry> files;
    for (const std::string& name :
         FilesMatching(programDir, [](const std::string& lower) { return lower.ends_with(".opf"); })) {
        std::string path = programDir + "/" + name;
        files.push_back({path, ReadOpfDataName(path)});
    }
    return files;
}

int FindOpfFile(const std::vector<OpfFileEntry>& files, const std::string& path) {
    int found = -1;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].Path == path) found = static_cast<int>(i);
    return found;
}

OptionsFormState LoadOptionsForm(const HiyaboSettings& settings, const std::string& programDir,
                                 const std::vector<PostPetInstall>& found) {
    OptionsFormState state;
    state.OyatuDirText = settings.OyatuDir;
    state.PostPetDirText = settings.PostPetDir;
    state.CheckCopyFromRef = !settings.DuplicateOyatuRef;
    state.CheckCopyFromShelf = !settings.DuplicateOyatuShelf;
    state.CheckAutoExtractOyatu = settings.UnArcWithoutConfirm;
    state.CheckRemindSpoiling = Reminders.Enabled;
    state.OpfFiles = ListOpfFiles(programDir);
    // An installed program also offers the user's own image sets (Tavo makes them there).
    if (const std::string own = platform::UserFilesDirectory(programDir); own != programDir)
        for (OpfFileEntry& entry : ListOpfFiles(own)) state.OpfFiles.push_back(std::move(entry));
    state.OpfFileListIndex = FindOpfFile(state.OpfFiles, settings.OyatuPictureFile);
    state.FoundPostPets = found;
    state.FoundPostPetIndex = FindPostPetInstall(found, settings.PostPetDir);
    return state;
}

int FindPostPetInstall(const std::vector<PostPetInstall>& found, const std::string& postPetDir) {
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].Dir == postPetDir) return static_cast<int>(i);
    return -1;
}

void SetPostPetFolder(HiyaboSettings& settings, const std::string& postPetDir, const std::string& program) {
    settings.PostPetDir = postPetDir;
    settings.PostPetExe = postPetDir + "/" + program;
    settings.PostPetOyatuDir = postPetDir + "/おやつ";
}

std::string FindPostPetProgram(const std::string& dir) {
    auto names = FilesMatching(dir, [](const std::string& lower) { return IsPostPetProgramName(lower); });
    return names.empty() ? "" : names.front();
}

bool ApplyOptions(const OptionsFormState& state, HiyaboSettings& settings) {
    std::string postPetDir = CleanText(state.PostPetDirText);
    const bool typed = !postPetDir.empty();
    if (postPetDir.ends_with("/")) postPetDir.pop_back();
    // An empty field is no folder at all; only a typed "/" means the top of the file system.
    const std::string program = typed ? FindPostPetProgram(postPetDir.empty() ? "/" : postPetDir) : "";
    if (program.empty()) {
        ShowMessage(kNoPostPetProgramMessage, kAppTitle);
        return false;
    }

    const std::string& fridge = state.OyatuDirText;
    if (!IsDirectory(fridge)) {
        int answer = ShowMessage("おやつの冷蔵庫用ディレクトリが存在しません\r\n" + fridge + "を作製しますか", kAppTitle,
                                 MsgIcon::None, MsgButtons::YesNo);
        if (answer != IDYES) return false;
    }
    // The fridge first: rooms are never made when it could not be, so nothing lands beside a wrong parent.
    bool made = platform::CreateDirectoryLevel(fridge).empty();
    for (int room = 0; made && room < 4; ++room) made = platform::CreateDirectoryLevel(GetRoomDir(fridge, room)).empty();
    if (!made) {
        ShowMessage(kOyatuDirCreateFailedMessage, kAppTitle);
        return false;
    }

    settings.OyatuDir = fridge;
    settings.CurrentRoomDir = GetRoomDir(fridge, settings.CurrentRoomNumber);
    SetPostPetFolder(settings, postPetDir, program);
    settings.DuplicateOyatuShelf = !state.CheckCopyFromShelf;
    settings.DuplicateOyatuRef = !state.CheckCopyFromRef;
    settings.UnArcWithoutConfirm = state.CheckAutoExtractOyatu;
    Reminders.Enabled = state.CheckRemindSpoiling;
    // With no image set listed there is nothing to choose from: the current picture file stays.
    if (!state.OpfFiles.empty()) {
        const int index = state.OpfFileListIndex;
        settings.OyatuPictureFile =
            index >= 0 && index < static_cast<int>(state.OpfFiles.size()) ? state.OpfFiles[static_cast<std::size_t>(index)].Path : "";
    }
    return true;
}
