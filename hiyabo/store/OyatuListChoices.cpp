// Loading and saving the snack lists' view choices beside the program's settings.
#include "OyatuListChoices.h"

#include "hiyabo/store/Oyatuload.h"
#include "platform/IniFile.h"

// Moves the view choices of the snack lists between memory and their own settings section. Loading
// replaces ListChoices as a whole, while saving writes whatever it holds now, so a save before the
// first load would put the defaults over the user's choices.
OyatuListChoices ListChoices;

namespace {

// Both name conversions use this table. A key without a row would be saved as "None" and lost at
// the next load.
const std::pair<OyatuSortKey, const char*> kSortKeyNames[] = {
    {OyatuSortKey::None, "None"},
    {OyatuSortKey::FileName, "FileName"},
    {OyatuSortKey::Title, "Title"},
    {OyatuSortKey::DaysLeft, "DaysLeft"},
};

bool ReadBoolean(const std::string& file, const char* key, bool def) {
    // A missing key yields the default's text, which parses back to `def`; text that is no Boolean
    // reaches `def` through value_or.
    return ParseBoolean(platform::ReadProfileString(file, kListChoicesSection, key, def ? "True" : "False"))
        .value_or(def);
}

}  // namespace

std::string SortKeyName(OyatuSortKey key) {
    for (const auto& [k, name] : kSortKeyNames)
        if (k == key) return name;
    return "None";
}

// The spelling must match exactly: "title" gives None, not Title.
OyatuSortKey SortKeyFromName(const std::string& name) {
    for (const auto& [k, spelled] : kSortKeyNames)
        if (name == spelled) return k;
    return OyatuSortKey::None;
}

void LoadListChoices() {
    platform::ProfileReadScope oneReading;
    const std::string file = SettingsFilePath();
    OyatuListChoices c;
    c.ShowIcons = ReadBoolean(file, "ShowIcons", true);
    c.ShowDaysLeft = ReadBoolean(file, "ShowDaysLeft", true);
    c.Sort.Key = SortKeyFromName(platform::ReadProfileString(file, kListChoicesSection, "SortKey", "None"));
    c.Sort.Descending = ReadBoolean(file, "SortDescending", false);
    ListChoices = c;
}

void SaveListChoices() {
    const std::string file = SettingsFilePath();
    const OyatuListChoices& c = ListChoices;
    const auto boolean = [](bool b) { return b ? "True" : "False"; };
    platform::WriteProfileString(file, kListChoicesSection, "ShowIcons", boolean(c.ShowIcons));
    platform::WriteProfileString(file, kListChoicesSection, "ShowDaysLeft", boolean(c.ShowDaysLeft));
    platform::WriteProfileString(file, kListChoicesSection, "SortKey", SortKeyName(c.Sort.Key));
    platform::WriteProfileString(file, kListChoicesSection, "SortDescending", boolean(c.Sort.Descending));
}
