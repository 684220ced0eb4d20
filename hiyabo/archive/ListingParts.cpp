// Quoting and listing-line helpers shared by the LHA and ZIP capsules.
#include "ListingParts.h"

#include <charconv>
#include <limits>

#include "common/StringRelatedLibrary.h"

bool AppendQuoted(std::string& commandLine, const std::string& argument) {
    if (argument.find('"') != std::string::npos) return false;
    commandLine += '"';
    commandLine += argument;
    commandLine += '"';
    return true;
}

void FillStoredName(ArchiveEntry& entry, const std::string& storedName) {
    // Member names keep the archive's "\" convention, so the split is at "\" and not at the path separator.
    std::string name = ToBackslashes(storedName);
    std::size_t last = name.rfind('\\');
    if (last == std::string::npos) {
        entry.Dir.clear();
        entry.Name = name;
    } else {
        entry.Dir = name.substr(0, last + 1);
        entry.Name = name.substr(last + 1);
    }
}

void FillColumns(ArchiveEntry& entry, const std::string& columns) {
    entry.Size = WordToInt32(GetWord(columns, 1));
    entry.Column2 = WordToInt32(GetWord(columns, 2));
    std::string* texts[] = {&entry.Column3, &entry.Column4, &entry.Column5,
                            &entry.Column6, &entry.Column7, &entry.Column8};
    int n = 3;
    for (std::string* text : texts) *text = GetWord(columns, n++);
}

std::int32_t WordToInt32(const std::string& word) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || *begin < '0' || *begin > '9') return 0;
    unsigned long long magnitude = 0;
    auto [stop, ec] = std::from_chars(begin, end, magnitude);
    if (stop != end) return 0;
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    if (ec == std::errc::result_out_of_range) return negative ? kMin : kMax;
    if (negative) return magnitude > 2147483648ULL ? kMin : static_cast<std::int32_t>(-static_cast<long long>(magnitude));
    return magnitude > static_cast<unsigned long long>(kMax) ? kMax : static_cast<std::int32_t>(magnitude);
}

bool IsDigitsWord(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsDateWord(const std::string& word) {
    bool digit = false, separator = false;
    for (char c : word) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '-' || c == '/') separator = true;
        else return false;
    }
    return digit && separator;
}
