// Loading and saving AppSettings through the INI module.
#include "Oyatuload.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "common/FileRelatedLibrary.h"
#include "common/StringRelatedLibrary.h"
#include "platform/IniFile.h"
#include "platform/ProgramInfo.h"
#include "platform/WinePrefix.h"

// Keeps the program's settings in one global record and carries it to and from the INI file as
// text, with defaults built from the Wine prefix and the program's folders. Loading and saving
// each set the INI module's current file before touching it, because that file is state shared by
// its callers. Values that do not parse fall back to their defaults. Some defaults in LoadSettings
// build on settings read just before, so the order of its reads matters.
HiyaboSettings AppSettings;

namespace {

constexpr const char* kPostPetFolder = "drive_c/Program Files/So-net/PostPet for Windows ver. 2.0";

bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ReadText(const char* key, const std::string& def) { return IniReadString(key, def); }

bool ReadBoolean(const char* key, bool def) {
    return ParseBoolean(IniReadString(key, def ? "True" : "False")).value_or(def);
}

// Room numbers outside 0 to 3 would name folders the program never creates; they fall back too.
std::int16_t ReadRoom(const char* key, std::int16_t def) {
    auto v = ParseInt16(IniReadString(key, std::to_string(def)));
    // "4", "-1" and "abc" all give `def`; the range test runs only once the text has parsed.
    return (v && *v >= 0 && *v <= 3) ? *v : def;
}

const char* BooleanText(bool b) { return b ? "True" : "False"; }

bool IsFile(const std::string& path) {
    // With an error code the check returns false for a path it cannot examine, where the other
    // overload would throw.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string DefaultPostPetDir() { return platform::DefaultWinePrefix() + "/" + kPostPetFolder; }

std::string SettingsFilePath() {
    // Asking for the path also switches the INI module's current file, so a caller working on
    // another INI file has to set it again afterwards.
    IniSetFile("", "");
    return IniCurrentFile();
}

std::string DefaultOyatuDir(const std::string& programDir) {
    return platform::UserFilesDirectory(programDir) + "/oyatuload";
}

// Words are tried first, then numbers: "TRUE" and "-1" give true, "0.0" gives false, while "1x"
// and blank text give nothing, which lets the caller choose its default.
std::optional<bool> ParseBoolean(const std::string& text) {
    std::string t = TrimSpaces(text);
    if (EqualsNoCase(t, "true")) return true;
    if (EqualsNoCase(t, "false")) return false;
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    // The number must take up the whole text; a leftover character makes it invalid.
    if (end == t.c_str() || *end != '\0') return std::nullopt;
    return d != 0.0;
}

std::optional<std::int16_t> ParseInt16(const std::string& text) {
    std::string t = TrimSpaces(text);
    // from_chars accepts a leading minus but no plus, so the plus is removed beforehand.
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    std::int16_t value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Text that is empty, out of range or only partly a number is refused: "32767" passes, "32768"
    // and "12a" do not.
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
    return value;
}

void LoadSettings() {
    platform::ProfileReadScope oneReading;
    const std::string programDir = platform::ProgramDirectory();
    const std::string postPetDir = DefaultPostPetDir();
    IniSetFile("", "");
    HiyaboSettings& s = AppSettings;
    s.PostPetDir = ReadText("PostPetDir", postPetDir);
    s.PostPetOyatuDir = ReadText("PostPetOyatuDir", postPetDir + "/おやつ");
    s.PostPetExe = ReadText("PostPetExe", postPetDir + "/postpet20.exe");
    s.OyatuDir = ReadText("OyatuDir", DefaultOyatuDir(programDir));
    s.DuplicateOyatuRef = ReadBoolean("DuplicateOyatuRef", false);
    s.DuplicateOyatuShelf = ReadBoolean("DuplicateOyatuShelf", true);
    s.UnArcWithoutConfirm = ReadBoolean("UnArcWithoutConfirm", false);
    s.CurrentRoomNumber = ReadRoom("CurrentRoomNumber", 0);
    s.CurrentRoomDir = ReadText("CurrentRoomDir", s.OyatuDir + "/Room" + std::to_string(s.CurrentRoomNumber));
    s.RoomSelectedAtMove0 = ReadRoom("RoomSelectedAtMove0", 0);
    s.RoomSelectedAtMove1 = ReadRoom("RoomSelectedAtMove1", 1);
    s.HiyaboPath = ReadText("HiyaboPath", programDir);
    s.OyatuPictureFile = ReadText("OyatuPictureFile", programDir + "/kuma.opf");
    if (!IsFile(s.OyatuPictureFile)) s.OyatuPictureFile = programDir + "/kuma.opf";
}

void SaveSettings() {
    const HiyaboSettings& s = AppSettings;
    IniSetFile("", "");
    std::error_code ec;  // a folder that cannot be made fails the write below
    // Must come before the write, since on a first start the settings folder may not exist yet.
    std::filesystem::create_directories(std::filesystem::path(IniCurrentFile()).parent_path(), ec);
    // One replacement of the file: a cut leaves the old settings or the new ones, never a mixture.
    IniWriteStrings({
        {"PostPetDir", s.PostPetDir},
        {"PostPetOyatuDir", s.PostPetOyatuDir},
        {"PostPetExe", s.PostPetExe},
        {"OyatuDir", s.OyatuDir},
        {"DuplicateOyatuRef", BooleanText(s.DuplicateOyatuRef)},
        {"DuplicateOyatuShelf", BooleanText(s.DuplicateOyatuShelf)},
        {"UnArcWithoutConfirm", BooleanText(s.UnArcWithoutConfirm)},
        {"CurrentRoomDir", s.CurrentRoomDir},
        {"CurrentRoomNumber", std::to_string(s.CurrentRoomNumber)},
        {"RoomSelectedAtMove0", std::to_string(s.RoomSelectedAtMove0)},
        {"RoomSelectedAtMove1", std::to_string(s.RoomSelectedAtMove1)},
        {"HiyaboPath", s.HiyaboPath},
        {"OyatuPictureFile", s.OyatuPictureFile},
    });
}
