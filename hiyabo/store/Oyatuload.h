// The main program's settings record and its loading and saving (hiyabo.ini in the user's settings folder:
// the program directory of a portable program, $XDG_CONFIG_HOME/hiyabo of an installed one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct HiyaboSettings {
    std::string PostPetDir;
    std::string PostPetOyatuDir;
    std::string PostPetExe;
    std::string OyatuDir;
    bool DuplicateOyatuRef = false;
    bool DuplicateOyatuShelf = true;
    bool UnArcWithoutConfirm = false;
    std::int16_t CurrentRoomNumber = 0;
    std::string CurrentRoomDir;
    std::int16_t RoomSelectedAtMove0 = 0;
    std::int16_t RoomSelectedAtMove1 = 1;
    std::string HiyaboPath;
    std::string OyatuPictureFile;

    bool operator==(const HiyaboSettings&) const = default;
};

// The settings of the running program, filled by LoadSettings.
extern HiyaboSettings AppSettings;

// PostPet's installation folder inside the user's Wine prefix ($WINEPREFIX, or ~/.wine).
std::string DefaultPostPetDir();

// The settings file: the user's settings folder + "/hiyabo.ini" (named after the program file).
std::string SettingsFilePath();
// The fridge folder of a first start: "oyatuload" in the user's files folder of the program in `programDir`
// (beside a portable program).
std::string DefaultOyatuDir(const std::string& programDir);

// Fills AppSettings from the settings file; missing or unusable values take their defaults.
void LoadSettings();
// Writes every field of AppSettings to the settings file, in the fixed key order (creating its folder).
void SaveSettings();

// The Automation text-to-Boolean conversion: "True"/"False" in any case, or a number (0 = False).
std::optional<bool> ParseBoolean(const std::string& text);
// Decimal text to a 16-bit signed integer; nothing when the text is not a number or out of range.
std::optional<std::int16_t> ParseInt16(const std::string& text);
