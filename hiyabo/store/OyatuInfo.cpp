// Texts of the snack information window: opening status, days left, servings, stored day.
#include "OyatuInfo.h"

#include "common/DateSerial.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/StoredDate.h"

namespace {

std::string JapaneseDate(int serial) {
    CalendarDate d = SerialToDate(serial);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", d.Year);
    return std::string(year) + "年" + std::to_string(d.Month) + "月" + std::to_string(d.Day) + "日";
}

}  // namespace

OyatuDaysLeft ReckonDaysLeft(const OyatuHeader& header, bool inFridge, int storedDay, int today) {
    OyatuDaysLeft d;
    if (!header.IsOpened()) return d;
    if (header.LimitDays == -1) {
        d.Kind = OyatuDaysKind::NoLimit;
        return d;
    }
    const int opened = DateSerial(header.OpenYear, header.OpenMonth, header.OpenDay);
    d.Frozen = inFridge && storedDay != 0;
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
    return days.Kind == OyatuDaysKind::Left && !days.Frozen && days.Days <= kDaysLeftWarning;
}

long long DaysLeftSortKey(const OyatuDaysLeft& days) {
    constexpr long long kAfterOpened = 1LL << 40;  // beyond any count of days a 16-bit period gives
    switch (days.Kind) {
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
    OyatuInfoRequest r;
    const std::string name = GetFileName(path);
    r.Caption = "おやつ情報 - " + name;
    r.FileName = name;
    r.Title = ReadOyatuTitle(path);
    r.InfoText = message;
    int stored = 0;
    if (inFridge) {
        stored = ReadStoredDate(path);
        r.StoreDate = stored == 0 ? std::string(kNoStoredDateText) : FormatShortDate(stored);
    }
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
    if (size < 0 || size > kOyatuMaxFileSize) return false;
    OyatuInfoRequest request = BuildOyatuInfo(path, message, inFridge);
    request.CentreOnOwner = centreOnOwner;
    request.Owner = centreOnOwner ? owner : nullptr;
    CurrentDialogs().ShowOyatuInfoWindow(request);
    return true;
}

void ShowOyatuInfoForEach(const std::vector<std::string>& paths, void* owner, bool inFridge,
                          const std::function<bool()>& stop) {
    for (const std::string& path : paths) {
        ShowOyatuInfo(path, "", true, owner, inFridge);
        if (stop && stop()) break;
    }
}
