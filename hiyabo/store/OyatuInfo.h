// ShowOyatuInfo: composes the snack information window for one snack and shows it modally.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "hiyabo/snacks/OyatuFile.h"

// Shown for a fridge snack that has no readable stored-date file.
inline constexpr const char* kNoStoredDateText = "保存日情報がありません";

// Where a snack stands on its best-before period, as the information window and the snack lists reckon it.
enum class OyatuDaysKind { Unopened, NoLimit, Spoiled, Left };
struct OyatuDaysLeft {
    OyatuDaysKind Kind = OyatuDaysKind::Unopened;
    long long Days = 0;   // days left (Left; below 1 for Spoiled)
    bool Frozen = false;  // counted up to the stored day: the snack lies in the fridge with a stored day
};
// In the fridge the days stand still at the stored day; without one (0) they run up to `today` as on the shelf.
OyatuDaysLeft ReckonDaysLeft(const OyatuHeader& header, bool inFridge, int storedDay, int today);
// "あと12日", "冷蔵中・あと12日", "未開封", "期限なし" or "期限切れ": the lists' column, and the days in the
// information window's second line.
std::string DaysLeftText(const OyatuDaysLeft& days);
// Spoiled, or at most kDaysLeftWarning days left on a running clock: the lists make these stand out.
inline constexpr long long kDaysLeftWarning = 3;
bool DaysLeftStandsOut(const OyatuDaysLeft& days);
// Ascending: spoiled first, then the fewest days left, unopened snacks, and last those that never spoil.
long long DaysLeftSortKey(const OyatuDaysLeft& days);

// The two status lines: opening date and best-before text, or "未開封" and the period.
// In the fridge the days left are counted up to the stored day; without one (0), up to today.
std::string OyatuStatusText(const OyatuHeader& header, bool inFridge, int storedDay, int today);
// The servings text: unlimited, none left, or the count with "個".
std::string NumbersLeftText(std::int16_t numbersLeft);

// Everything the window shows for the snack at `path`, "today" taken from TodaySerial.
OyatuInfoRequest BuildOyatuInfo(const std::string& path, const std::string& message, bool inFridge);

// The same for the snack read from `path` but shown as the file `shownPath` with `storedDay` (0: none).
OyatuInfoRequest BuildOyatuInfo(const std::string& path, const std::string& shownPath, int storedDay,
                                const std::string& message, bool inFridge);

// Shows the information window for the snack at `path` and returns once the user pressed OK.
// centreOnOwner: centred on `owner` (and owned by it), otherwise on the screen. A missing file or one
// longer than 4096 bytes opens nothing; false is returned then.
bool ShowOyatuInfo(const std::string& path, const std::string& message, bool centreOnOwner, void* owner,
                   bool inFridge);

// Shows `request` modally, centred on `owner` (and owned by it) or on the screen.
bool ShowOyatuInfo(OyatuInfoRequest request, bool centreOnOwner, void* owner);

// The window for a copy still written beside its place (`path`), shown centred on the screen under the
// name and stored day it gets at `shownPath`: a batch shows each snack before making them all durable.
bool ShowStagedOyatuInfo(const std::string& path, const std::string& shownPath, int storedDay,
                         const std::string& message, bool inFridge);

// While one lives, the information windows belong to one intake of several snacks: a window shown while
// more snacks follow offers 「以降は表示しない」, and once the user ticked it the rest of the intake's
// windows are left out (ShowOyatuInfo returns true without showing them). One series at a time.
class OyatuInfoSeries {
public:
    OyatuInfoSeries();
    ~OyatuInfoSeries();
    OyatuInfoSeries(const OyatuInfoSeries&) = delete;
    OyatuInfoSeries& operator=(const OyatuInfoSeries&) = delete;
    // Whether another snack of the intake follows the next window.
    void SetMoreFollow(bool more) { moreFollow_ = more; }
    // Whether the user asked to see no more of this intake's windows.
    bool SkipsRest() const { return skipRest_; }

private:
    friend bool ShowOyatuInfo(OyatuInfoRequest, bool, void*);
    bool moreFollow_ = false;
    bool skipRest_ = false;
};

// One window after another for `paths`, centred on `owner`; `stop` (if given) is asked after each
// window and ends the walk when it says true (PostPet started while the window was open).
void ShowOyatuInfoForEach(const std::vector<std::string>& paths, void* owner, bool inFridge,
                          const std::function<bool()>& stop = {});
