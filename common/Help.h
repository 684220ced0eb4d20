// Help pages: one HTML page per program in the program directory, opened in the desktop's browser.
#pragma once

#include <string>

inline constexpr const char* kHiyaboHelpFile = "hiyabo.html";
inline constexpr const char* kTavoHelpFile = "tavo.html";
inline constexpr const char* kRanvetHelpFile = "ranvet.html";

// Opens the page `fileName` of the program directory at its beginning, the first topic, without waiting
// for the browser. A missing page opens nothing and shows no message. Returns whether the browser was asked.
bool ShowHelpFile(const std::string& fileName);
