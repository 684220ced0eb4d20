// Throwing snacks away: the selected ones, or everything in a room or on the shelf.
#pragma once

#include <string>
#include <vector>

#include "hiyabo/store/OyatuList.h"

// Asks, then deletes the snacks on `selectedLines` of `list` from `directory` (with their stored-date
// files when `inFridge`, unless a namesake in another letter case still owns one). Shelf deletions stop
// before the next file once PostPet runs, also when it started while the question was open. Returns true when the user said Yes,
// false when nothing was selected or the answer was No. Files that cannot be deleted are reported.
bool DiscardOyatu(const OyatuList& list, const std::string& directory, const std::vector<int>& selectedLines,
                  bool inFridge);

// Asks with `headline` and the stop icon, then deletes every file of `directory` (not its folders): the
// snacks one by one, each with its stored-date file, counted in the progress and in what a cancel says;
// then the other files. A cancel keeps the rest, a snack that cannot be deleted keeps its stored day.
// For the `shelf`, deleting stops before the next file once PostPet runs. Returns true when the user said Yes.
bool DiscardAllIn(const std::string& directory, const std::string& headline, bool shelf = false);

inline constexpr const char* kDiscardAllRefHeadline = "冷蔵庫の中のおやつをすべて廃棄します";
inline constexpr const char* kDiscardAllShelfHeadline = "戸棚の中のおやつをすべて廃棄します";
inline constexpr const char* kDiscardStoppedMessage =
    "ポストペットが起動しているため\r\n戸棚のおやつを捨てるのを中止しました";
