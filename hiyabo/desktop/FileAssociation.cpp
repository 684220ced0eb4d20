// File associations in the key store, mirrored to the desktop's default applications.
#include "FileAssociation.h"

#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "common/StringRelatedLibrary.h"
#include "hiyabo/desktop/RegManupilate.h"
#include "platform/DesktopBridge.h"

namespace {

constexpr const char* kAssociationCaption = "ヒヤボ";

std::string TypeName(const std::string& ext) { return ext + "fileNkdo"; }

// The program path as the command's first word: quoted when it holds a blank, as paths here may.
std::string OpenCommand(const std::string& program) {
    const bool blank = program.find_first_of(" \t") != std::string::npos;
    return (blank ? "\"" + program + "\"" : program) + " %1";
}

// Steps 2 to 6 of the handler lookup: the program of a type's open command.
std::string CommandProgramOfType(const std::string& type) {
    std::string cmd = RegReadString(HKEY_CLASSES_ROOT, type + "\\" + GetOpenCommandSubKey(type), "");
    cmd = CleanText(cmd);
    if (!cmd.empty() && cmd[0] == '"') {
        const std::size_t close = cmd.find('"', 1);
        cmd = cmd.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    const std::size_t percent = cmd.find('%');
    if (percent != std::string::npos) cmd = cmd.substr(0, percent);
    cmd = CleanText(cmd);
    return cmd.empty() ? "" : GetShortPath(cmd);
}

std::string ProgramFolder(const std::string& program) {
    std::string folder = GetDirectory(program);
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Makes this program the desktop's default for the extension's type, remembering the application before
// under the type key. True when the desktop default changed.
bool TakeDesktopDefault(const std::string& ext, const std::string& program) {
    const std::string mime = platform::DesktopTypeOfExtension(ext);
    if (mime.empty()) return false;
    platform::InstallDesktopFiles(ProgramFolder(program));
    const std::string current = platform::DefaultApplicationOfType(mime);
    const bool changed = current != platform::kHiyaboDesktopId;
    if (changed) RegWriteString(HKEY_CLASSES_ROOT, TypeName(ext), kPreviousDesktopApplication, current);
    // Chosen explicitly even when the desktop picks us by itself now: that pick changes as programs come.
    platform::SetDefaultApplicationOfType(mime, platform::kHiyaboDesktopId);
    return changed;
}

// Gives the desktop default back: only our own entries go from the user's choices for the type, and the
// application that was the default before is the default again.
void GiveBackDesktopDefault(const std::string& ext, const std::string& previous) {
    const std::string mime = platform::DesktopTypeOfExtension(ext);
    if (mime.empty() || platform::DefaultApplicationOfType(mime) != platform::kHiyaboDesktopId) return;
    platform::GiveBackTypeDefault(mime, platform::kHiyaboDesktopId, previous);
}

// SHChangeNotify's part here: the desktop rebuilds its view of types and applications.
void NotifyAssociationsChanged() { platform::RefreshDesktopDatabases(); }

}  // namespace

std::string AssociateExtension(const std::string& ext, const std::string& program, const std::string& description,
                               bool takeOverIcon) {
    const std::string extKey = "." + ext;
    const std::string type = TypeName(ext);
    const std::string text = description.empty() ? ext + "ファイル (ぬく堂)" : description;
    const std::string commandKey = type + "\\" + GetOpenCommandSubKey(type);
    const std::string iconKey = type + "\\DefaultIcon";
    const std::string previous = RegReadString(HKEY_CLASSES_ROOT, extKey, "");
    if (previous == type) {
        if (TakeDesktopDefault(ext, program)) NotifyAssociationsChanged();
        return previous;
    }
    // The type is complete before the extension names it: a cut in between leaves the extension with
    // the type before, which the next registration then records again.
    RegWriteString(HKEY_CLASSES_ROOT, type, "", text);
    RegWriteString(HKEY_CLASSES_ROOT, commandKey, "", OpenCommand(program));
    RegWriteString(HKEY_CLASSES_ROOT, type, kPreviousExecutableSetting, previous);
    const std::string icon = (!previous.empty() && takeOverIcon)
                                 ? RegReadString(HKEY_CLASSES_ROOT, previous + "\\DefaultIcon", "")
                                 : program + ",0";
    RegWriteString(HKEY_CLASSES_ROOT, iconKey, "", icon);
    RegWriteString(HKEY_CLASSES_ROOT, extKey, "", type);
    TakeDesktopDefault(ext, program);
    NotifyAssociationsChanged();
    return previous;
}

std::int16_t UnassociateExtension(const std::string& ext) {
    const std::string extKey = "." + ext;
    const std::string type = TypeName(ext);
    if (RegReadString(HKEY_CLASSES_ROOT, extKey, "") != type) return 1;
    const std::string previous = RegReadString(HKEY_CLASSES_ROOT, type, kPreviousExecutableSetting);
    const std::string previousApplication = RegReadString(HKEY_CLASSES_ROOT, type, kPreviousDesktopApplication);
    // The desktop first, while our type still records what it had before: a cut after it leaves the key
    // store naming us with the previous handler still recorded, and a later registration finds it whole.
    GiveBackDesktopDefault(ext, previousApplication);
    if (previous.empty()) RegDeleteSubKey(HKEY_CLASSES_ROOT, "", extKey);
    else RegWriteString(HKEY_CLASSES_ROOT, extKey, "", previous);
    RegDeleteSubKey(HKEY_CLASSES_ROOT, "", type);
    NotifyAssociationsChanged();
    return 0;
}

std::string GetHandlerExecutable(const std::string& ext) {
    return CommandProgramOfType(RegReadString(HKEY_CLASSES_ROOT, "." + ext, ""));
}

std::string GetPreviousHandlerExecutable(const std::string& ext) {
    const std::string type = RegReadString(HKEY_CLASSES_ROOT, "." + ext, "");
    const std::string previous = RegReadString(HKEY_CLASSES_ROOT, type, kPreviousExecutableSetting);
    std::string program = CommandProgramOfType(previous);
    if (program.empty()) {
        const std::string application = RegReadString(HKEY_CLASSES_ROOT, type, kPreviousDesktopApplication);
        if (!application.empty()) program = GetShortPath(platform::ApplicationExecutable(application));
    }
    return program;
}

bool OpenWithPreviousDesktopApplication(const std::string& ext, const std::string& file) {
    const std::string type = RegReadString(HKEY_CLASSES_ROOT, "." + ext, "");
    const std::string application = RegReadString(HKEY_CLASSES_ROOT, type, kPreviousDesktopApplication);
    return platform::LaunchApplicationWithFile(application, file);
}

bool FileAssociationsAvailable() { return true; }

bool AssociationInEffect(const std::string& ext, const std::string& own) {
    if (own.empty() || GetHandlerExecutable(ext) != own) return false;
    const std::string mime = platform::DesktopTypeOfExtension(ext);
    return mime.empty() || platform::DefaultApplicationOfType(mime) == platform::kHiyaboDesktopId;
}

void AssociationMenuClicked(const std::string& ext, bool checked, const std::string& own) {
    // A registration writes: a store that could not be read is never written over, and the user hears what
    // becomes of it; so they do of a program folder that no desktop entry can name.
    for (const std::string& problem :
         {platform::KeyStoreProblem(HKEY_CLASSES_ROOT), platform::DesktopFilesProblem(ProgramFolder(own))})
        if (checked && !problem.empty()) ShowMessage(problem, kAssociationCaption, MsgIcon::Exclamation);
    if (!checked) {
        UnassociateExtension(ext);
        return;
    }
    for (const AssociationMenuRow& row : kAssociationMenuRows)
        if (ext == row.Ext) AssociateExtension(ext, own, row.Description, true);
}
