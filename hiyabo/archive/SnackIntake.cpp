// Snack intake: snack files move into the current room, archives give up their snacks after a question.
#include "SnackIntake.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "ArchiveCommon.h"
#include "PrivateFolder.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "common/StringRelatedLibrary.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/Transfer.h"
#include "platform/Process.h"

namespace {

const std::string kCrLf = "\r\n";
// A member is a snack below this size, the limit below which the snack lists show a ".pac" file.
constexpr std::int32_t kSnackSizeLimit = 4096;

constexpr ArchiverFlags kBothLibraries = kArchiverLha + kArchiverZip;
constexpr std::int16_t kBothKinds = kArchiveLha + kArchiveZip;

// Per intake kind: the libraries that must be usable, the archive kinds taken, the previous handler's
// extension ("" = never handed on).
struct IntakeRow {
    IntakeKind kind;
    const char* extension;  // upper case, as TakeInFile compares
    ArchiverFlags required;
    std::set<std::int16_t> accepted;
    const char* handlerExtension;
};

const IntakeRow kIntakeRows[] = {
    {IntakeKind::Lzh, "LZH", kArchiverLha, {kArchiveLha}, "lzh"},
    {IntakeKind::Zip, "ZIP", kArchiverZip, {kArchiveZip}, "zip"},
    {IntakeKind::Exe, "EXE", kBothLibraries, {kArchiveLha, kArchiveZip, kBothKinds}, ""},
};

std::function<std::string(const std::string&)> g_previousHandler;

std::string PreviousHandler(const std::string& ext) {
    return g_previousHandler ? g_previousHandler(ext) : GetPreviousHandlerExecutable(ext);
}

void Report(const std::string& text) { ShowMessage(text, kAppTitle, MsgIcon::Exclamation); }

std::string Uppercase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A listed name is extracted again as a pattern; only a name that matches itself alone may go
// (the ZIP command does not quote it, and "*" or "?" would match other members).
bool IsLiteralPattern(const std::string& name) {
    return !name.empty() && name.find_first_of(" \t\"*?/\\") == std::string::npos;
}

void StoreSnack(const std::string& path) {
    TransferOyatu(path, AppSettings.CurrentRoomDir, true, true, kStoredMessage, false, true);
}

// The program that opened this kind of archive before gets it, as one argument and without a shell.
void HandOver(const IntakeRow& row, const std::string& archiveArgument) {
    if (*row.handlerExtension == '\0') return;
    // The desktop application that opened this type before takes the file through its own desktop entry,
    // which knows how that application wants a file; the previous command is the fallback.
    if (!g_previousHandler && OpenWithPreviousDesktopApplication(row.handlerExtension, archiveArgument)) return;
    const std::string handler = PreviousHandler(row.handlerExtension);
    if (handler.empty()) return;
    if (!platform::StartProgram(handler, {archiveArgument}))
        Report("「" + handler + "」を起動できませんでした。" + kCrLf + archiveArgument);
}

// The staging folder lies in the fridge folder, on the rooms' file system; the room's parent otherwise.
std::string StagingParent() {
    std::error_code ec;
    if (std::filesystem::is_directory(AppSettings.OyatuDir, ec)) return AppSettings.OyatuDir;
    std::string room = AppSettings.CurrentRoomDir;
    while (!room.empty() && room.back() == '/') room.pop_back();
    return GetDirectory(room);
}

void ExtractAndStore(void* window, const std::string& path, const std::vector<std::string>& names,
                     std::vector<std::string>& skipped) {
    const std::string staging = MakePrivateFolder(StagingParent(), ".hiyabo-intake-");
    if (staging.empty()) {
        Report("おやつを取り出す作業フォルダを作れませんでした。" + kCrLf + StagingParent() + ": " +
               std::strerror(errno));
        return;
    }
    for (const std::string& name : names) {
        ExtractFromArchive(window, path, name, staging);
        const std::string staged = staging + name;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(staged, ec)) {
            skipped.push_back(name);
            continue;
        }
        StoreSnack(staged);
    }
    RemovePrivateFolder(staging);
}

}  // namespace

void SetPreviousHandlerLookupForTesting(std::function<std::string(const std::string& ext)> lookup) {
    g_previousHandler = std::move(lookup);
}

void TakeInFile(void* window, const std::string& path) {
    const std::string extension = Uppercase(GetExtension(path));
    if (extension == "PAC") {
        StoreSnack(path);
        return;
    }
    for (const IntakeRow& row : kIntakeRows)
        if (extension == row.extension) TakeInArchive(window, path, row.kind);
}

void TakeInArchive(void* window, const std::string& path, IntakeKind kind) {
    const IntakeRow* row = nullptr;
    for (const IntakeRow& r : kIntakeRows)
        if (r.kind == kind) row = &r;
    if (row == nullptr) return;
    if ((GetArchiverFlags() & row->required) != row->required) return;
    if (row->accepted.count(GetArchiveKind(path)) == 0) return;

    std::vector<ArchiveEntry> entries;
    const std::int16_t count = ListArchive(window, path, "*.pac", entries);
    std::vector<std::string> names;
    std::vector<std::string> skipped;
    std::set<std::string> seen;
    for (std::int16_t i = 0; i < count && static_cast<std::size_t>(i) < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[static_cast<std::size_t>(i)];
        if (entry.Size >= kSnackSizeLimit) continue;
        const std::string name = TrimSpaces(entry.Name);
        if (!seen.insert(name).second) continue;  // one member name is extracted once
        (IsLiteralPattern(name) ? names : skipped).push_back(name);
    }

    if (!names.empty()) {
        const bool yes =
            AppSettings.UnArcWithoutConfirm ||
            ShowMessage("このファイルには、おやつが" + std::to_string(names.size()) + "個含まれています" + kCrLf +
                            "とりだして保存しますか",
                        kAppTitle, MsgIcon::Exclamation, MsgButtons::YesNo) == IDYES;
        if (yes) {
            ExtractAndStore(window, path, names, skipped);
        } else {
            HandOver(*row, path);
            return;
        }
    }
    if (!skipped.empty()) {
        std::string text = "次のおやつは取り出せなかったため、冷蔵庫に入れていません";
        for (const std::string& name : skipped) text += kCrLf + name;
        Report(text);
    }
    if (names.empty()) HandOver(*row, GetShortPath(path));
}
