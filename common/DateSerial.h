// Calendar days as day numbers on the Automation scale (day 0 = 30 December 1899), and "today".
#pragma once

#include <string>

struct CalendarDate {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    bool operator==(const CalendarDate&) const = default;
};

// The day number of year/month/day. Months outside 1..12 carry into the year and days outside
// the month carry into the neighbouring months, as the Automation DateSerial does (month 0 of 2000
// is December 1999, day 0 is the last day of the month before). Results are clamped to 32 bits.
int DateSerial(int year, int month, int day);

// The calendar date of a day number (proleptic Gregorian calendar).
CalendarDate SerialToDate(int serial);

// Today's day number from the local clock, unless a test has pinned it.
int TodaySerial();
// Pins "today" for tests; ClearTodayForTesting returns to the clock.
void SetTodayForTesting(int serial);
void ClearTodayForTesting();

// The day written in the user's short date format (the locale's, without a time part).
std::string FormatShortDate(int serial);
