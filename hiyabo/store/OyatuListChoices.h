// How the snack lists show their snacks (icons, days left, sort order), kept in a section of our own in the
// settings file so that the program's described keys and their order stay as they are.
#pragma once

#include <string>

#include "hiyabo/store/OyatuList.h"

struct OyatuListChoices {
    bool ShowIcons = true;
    bool ShowDaysLeft = true;
    OyatuSortOrder Sort;  // shared by every snack list
    bool operator==(const OyatuListChoices&) const = default;
};

// The choices of the running program, filled by LoadListChoices.
extern OyatuListChoices ListChoices;

// The section of the settings file that holds them.
inline constexpr const char* kListChoicesSection = "OyatuListView";

// Fills ListChoices from the settings file; a missing or unreadable value takes its default.
void LoadListChoices();
// Writes ListChoices into their section of the settings file, leaving every other line as it is.
void SaveListChoices();

// The sort keys as the settings file spells them ("None", "FileName", "Title", "DaysLeft").
std::string SortKeyName(OyatuSortKey key);
OyatuSortKey SortKeyFromName(const std::string& name);
