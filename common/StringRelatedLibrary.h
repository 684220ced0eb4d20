// Cleaning texts and picking blank-separated words.
#pragma once

#include <string>

// The text before its first CR LF; the whole text when it holds none.
std::string CutAtLineEnd(const std::string& text);
// The text without leading and trailing U+0020 blanks (tabs and full-width blanks stay).
std::string TrimSpaces(const std::string& text);
// TrimSpaces(CutAtLineEnd(text)).
std::string CleanText(const std::string& text);
// The n-th word (from 1) of the cleaned text; runs of blanks separate words. Past the last word
// the last word comes back; n <= 0 gives "".
std::string GetWord(const std::string& text, int n);
