// Day-number arithmetic on the Automation date scale, exact across month ends and leap years.
#include "DateSerial.h"

#include <QDate>
#include <QLocale>

#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>

namespace {

std::optional<int> g_pinnedToday;

// Days since 1 January 1970 of a proleptic Gregorian date (month 1..12, day counted from 1).
constexpr std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr CalendarDate CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    return CalendarDate{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

constexpr std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

int ClampToInt(std::int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

int DateSerial(int year, int month, int day) {
    // Carry the month into the year first, then add the days to the first of that month.
    std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
    std::int64_t y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    std::int64_t m = m0 - (y - year) * 12 + 1;
    return ClampToInt(DaysFromCivil(y, m, 1) - kEpochOffset + (static_cast<std::int64_t>(day) - 1));
}

CalendarDate SerialToDate(int serial) { return CivilFromDays(serial + kEpochOffset); }

int TodaySerial() {
    if (g_pinnedToday) return *g_pinnedToday;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void SetTodayForTesting(int serial) { g_pinnedToday = serial; }

void ClearTodayForTesting() { g_pinnedToday.reset(); }

std::string FormatShortDate(int serial) {
    CalendarDate c = SerialToDate(serial);
    QDate date(c.Year, c.Month, c.Day);
    if (!date.isValid()) {  // outside Qt's calendar (year 0): plain numbers still say which day
        return std::to_string(c.Year) + "/" + std::to_string(c.Month) + "/" + std::to_string(c.Day);
    }
    return QLocale().toString(date, QLocale::ShortFormat).toStdString();
}
