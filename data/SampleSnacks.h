// Sample snacks for the demo shelf and for tests: our own titles and pixel-art icons, written in code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hiyabo/snacks/OyatuFile.h"

// Number of original icons (16 x 16, 256-colour palette, index 255 transparent).
int SampleIconCount();
// The icon pair of icon `n` (0 .. SampleIconCount() - 1): the 8-bit picture file, then the 1-bit mask file.
std::vector<std::uint8_t> MakeSampleIconPair(int n);
// The picture alone, and its 16 x 16 palette indices (rows top first), for tests that check colours.
std::vector<std::uint8_t> MakeSampleIconPicture(int n);
std::vector<std::uint8_t> SampleIconPixels(int n);
std::uint32_t SamplePaletteColour(std::uint8_t index);  // 0x00RRGGBB

// Writes a complete snack file at `path`: zero leading bytes, the title and the record (through the
// snack writers), the icon pair of icon `icon`. Returns "" or what failed.
std::string WriteSnackFile(const std::string& path, const std::string& title, const OyatuHeader& header, int icon);

struct SampleSnack {
    std::string FileName;
    std::string Title;
    std::int16_t NumbersLeft;
    std::int16_t LimitDays;
    int OpenedDaysAgo;  // -1: unopened
    int StoredDaysAgo;  // days in the fridge when stored-date files are written
    int Icon;
};

// The dozen snacks of the demo shelf.
const std::vector<SampleSnack>& SampleSnacks();

// Writes every sample snack into `folder` (created if missing), opening dates counted back from
// `today`; with `storedDates` also each snack's stored-date file. Returns "" or what failed.
std::string WriteSampleSnacks(const std::string& folder, int today, bool storedDates);
