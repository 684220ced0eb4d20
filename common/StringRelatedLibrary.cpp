// Text cleaning and word picking.
#include "StringRelatedLibrary.h"

std::string CutAtLineEnd(const std::string& text) {
    std::size_t p = text.find("\r\n");
    return p == std::string::npos ? text : text.substr(0, p);
}

std::string TrimSpaces(const std::string& text) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    std::size_t e = text.find_last_not_of(' ');
    return text.substr(b, e - b + 1);
}

std::string CleanText(const std::string& text) { return TrimSpaces(CutAtLineEnd(text)); }

std::string GetWord(const std::string& text, int n) {
    std::string t = CleanText(text);
    std::string word;
    for (int i = 0; i < n; ++i) {
        std::size_t b = t.find(' ');
        if (b == std::string::npos) {
            word = t;
            break;  // t no longer changes, so every further round would give the same word
        }
        word = t.substr(0, b);
        t = CleanText(t.substr(b));
    }
    return word;
}
