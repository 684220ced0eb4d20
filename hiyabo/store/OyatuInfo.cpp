// Texts of the snack information window: opening status, days left, servings, stored day.
#include "OyatuInfo.h"

#include "common/DateSerial.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/StoredDate.h"

namespace {

// Reckons how long a snack stays good and turns the result into texts, a sort key and the request
// behind the information window. ReckonDaysLeft decides kind and days, and the days-left text,
// warning, sort key and status text follow its result. BuildOyatuInfo reads the snack file into a
// request, which ShowOyatuInfo hands to the current dialogs. While an OyatuInfoSeries is
// registered in g_series, the windows share its skip flag.
std::string JapaneseDate(int serial) {
    CalendarDate d = SerialToDate(serial);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", d.Year);
    return std::string(year) + "年" + std::to_string(d.Month) + "月" + std::to_string(d.Day) + "日";
}

OyatuInfoSeries* g_series = nullptr;

}  // namespace

OyatuInfoSeries::OyatuInfoSeries() { g_series = this; }
OyatuInfoSeries::~OyatuInfoSeries() {
    // A newer series may have registered itself since, and its pointer must survive the end of an
    // older one.
    if (g_series == this) g_series = nullptr;
}

OyatuDaysLeft ReckonDaysLeft(const OyatuHeader& header, bool inFridge, int storedDay, int today) {
    OyatuDaysLeft d;
    if (!header.IsOpened()) return d;
    if (header.LimitDays == -1) {
        d.Kind = OyatuDaysKind::NoLimit;
        return d;
    }
    const int opened = DateSerial(header.OpenYear, header.OpenMonth, header.OpenDay);
    d.Frozen = inFridge && storedDay != 0;
    // Opened on serial 45000 with a limit of 10 and stored on 45003, a snack keeps 7 days whatever
    // today is. Unfrozen on day 45010 it has 0, which counts as spoiled. The cast makes the whole
    // sum 64-bit.
    d.Days = static_cast<long long>(opened) - (d.Frozen ? storedDay : today) + header.LimitDays;
    d.Kind = d.Days < 1 ? OyatuDaysKind::Spoiled : OyatuDaysKind::Left;
    return d;
}

std::string DaysLeftText(const OyatuDaysLeft& days) {
    switch (days.Kind) {
    case OyatuDaysKind::Unopened: return "未開封";
    case OyatuDaysKind::NoLimit: return "期限なし";
    case OyatuDaysKind::Spoiled: return "期限切れ";
    case OyatuDaysKind::Left: break;
    }
    return std::string(days.Frozen ? "冷蔵中・あと" : "あと") + std::to_string(days.Days) + "日";
}

bool DaysLeftStandsOut(const OyatuDaysLeft& days) {
    if (days.Kind == OyatuDaysKind::Spoiled) return true;
    // Frozen days do not run down, so a low count there is no warning; a spoiled snack stands out
    // even when frozen.
    return days.Kind == OyatuDaysKind::Left && !days.Frozen && days.Days <= kDaysLeftWarning;
}

long long DaysLeftSortKey(const OyatuDaysLeft& days) {
    constexpr long long kAfterOpened = 1LL << 40;  // beyond any count of days a 16-bit period gives
    switch (days.Kind) {
    // Ascending keys put spoiled snacks first, since their days are 0 or below, then the remaining
    // days, then unopened snacks, then those without a limit.
    case OyatuDaysKind::Spoiled:
    case OyatuDaysKind::Left: return days.Days;
    case OyatuDaysKind::Unopened: return kAfterOpened;
    case OyatuDaysKind::NoLimit: return 2 * kAfterOpened;
    }
    return 0;
}

std::string OyatuStatusText(const OyatuHeader& header, bool inFridge, int storedDay, int today) {
    const bool noLimit = header.LimitDays == -1;
    const std::string period = noLimit ? "賞味期間はありません" : "賞味期間" + std::to_string(header.LimitDays) + "日";
    if (!header.IsOpened()) return "未開封\r\n" + period;

    const int opened = DateSerial(header.OpenYear, header.OpenMonth, header.OpenDay);
    const OyatuDaysLeft days = ReckonDaysLeft(header, inFridge, storedDay, today);
    std::string second;
    if (days.Kind == OyatuDaysKind::NoLimit) second = period;
    else if (days.Kind == OyatuDaysKind::Spoiled) second = "賞味期限が切れています";
    else second = period + "(" + DaysLeftText(days) + ")";
    return JapaneseDate(opened) + "開封\r\n" + second;
}

std::string NumbersLeftText(std::int16_t numbersLeft) {
    if (numbersLeft < 0) return "このおやつは無限にあります";
    if (numbersLeft == 0) return "このおやつはもうありません";
    return std::to_string(numbersLeft) + "個";
}

OyatuInfoRequest BuildOyatuInfo(const std::string& path, const std::string& message, bool inFridge) {
    return BuildOyatuInfo(path, path, inFridge ? ReadStoredDate(path) : 0, message, inFridge);
}

// The contents come from `path`, while `shownPath` gives only the name in the caption and
// file-name field, so a staged copy can appear under another name.
OyatuInfoRequest BuildOyatuInfo(const std::string& path, const std::string& shownPath, int stored,
                                const std::string& message, bool inFridge) {
    OyatuInfoRequest r;
    const std::string name = GetFileName(shownPath);
    r.Caption = "おやつ情報 - " + name;
    r.FileName = name;
    r.Title = ReadOyatuTitle(path);
    r.InfoText = message;
    // A stored day of 0 means none is known; the days left then count up to today, even in the
    // fridge.
    if (inFridge) r.StoreDate = stored == 0 ? std::string(kNoStoredDateText) : FormatShortDate(stored);
    else stored = 0;  // the shelf's days left run up to today
    r.StoreDateVisible = inFridge;
    r.PicturePath = path;
    r.PictureOffset = kOyatuIconOffset;
    r.Magnification = 3;
    const OyatuHeader header = ReadOyatuHeader(path);
    r.StatusInfo = OyatuStatusText(header, inFridge, stored, TodaySerial());
    r.NumbersLeft = NumbersLeftText(header.NumbersLeft);
    return r;
}

bool ShowOyatuInfo(const std::string& path, const std::string& message, bool centreOnOwner, void* owner,
                   bool inFridge) {
    const std::int64_t size = OyatuFileSize(path);
    // Refused before title or header is read, and no window opens.
    if (size < 0 || size > kOyatuMaxFileSize) return false;
    return ShowOyatuInfo(BuildOyatuInfo(path, message, inFridge), centreOnOwner, owner);
}

bool ShowStagedOyatuInfo(const std::string& path, const std::string& shownPath, int storedDay,
                         const std::string& message, bool inFridge) {
    const std::int64_t size = OyatuFileSize(path);
    if (size < 0 || size > kOyatuMaxFileSize) return false;
    return ShowOyatuInfo(BuildOyatuInfo(path, shownPath, storedDay, message, inFridge), false, nullptr);
}

bool ShowOyatuInfo(OyatuInfoRequest request, bool centreOnOwner, void* owner) {
    // Skipped windows also return true, so a caller cannot tell them from shown ones.
    if (g_series != nullptr && g_series->skipRest_) return true;
    request.CentreOnOwner = centreOnOwner;
    request.Owner = centreOnOwner ? owner : nullptr;
    // The request points into the series object, which must therefore live until the window call
    // returns.
    if (g_series != nullptr && g_series->moreFollow_) request.SkipRest = &g_series->skipRest_;
    CurrentDialogs().ShowOyatuInfoWindow(request);
    return true;
}

void ShowOyatuInfoForEach(const std::vector<std::string>& paths, void* owner, bool inFridge,
                          const std::function<bool()>& stop) {
    for (const std::string& path : paths) {
        // The result is ignored, so a file refused for its size does not end the loop. `stop` is
        // asked after each path, never before the first, and an empty `stop` lets the loop run
        // through.
        ShowOyatuInfo(path, "", true, owner, inFridge);
        if (stop && stop()) break;
    }
}
