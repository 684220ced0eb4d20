// Reminders of the shelf's snacks before they spoil: which snacks to announce, the notice's texts, the record
// of what was announced already, and the choice that switches them on. Nothing here changes a snack.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/OyatuList.h"

// The choice in the options dialog, kept in a section of our own in the settings file.
struct ReminderChoices {
    bool Enabled = false;  // off until the user switches it on
    // "Soon": at most this many days left, as the lists mark them; "just spoiled": spoiled at most this many days ago.
    int WithinDays = static_cast<int>(kDaysLeftWarning);
    bool operator==(const ReminderChoices&) const = default;
};
extern ReminderChoices Reminders;
inline constexpr const char* kReminderSection = "Reminders";
inline constexpr const char* kRemindCheckText = "期限が近いおやつを通知する";
// Fills Reminders from the settings file; a missing or unreadable value takes its default.
void LoadReminderChoices();
// Writes Reminders into their section of the settings file, leaving every other line as it is.
void SaveReminderChoices();

// The notice's title and its two actions.
inline constexpr const char* kStoreActionText = "冷蔵庫にしまう";
inline constexpr const char* kOpenActionText = "ヒヤボを開く";
// At most this many titles are named in the notice, the soonest first.
inline constexpr std::size_t kReminderTitlesShown = 3;

enum class ReminderState { Soon, Spoiled };

// One snack announced in one state. The opening date and period tell a snack from another one put on the
// shelf later under the same name, which is announced again.
struct ReminderMark {
    std::string FileName;
    ReminderState State = ReminderState::Soon;
    int OpenedOn = 0;  // day number of the opening date
    int LimitDays = 0;
    auto operator<=>(const ReminderMark&) const = default;
};
// What was announced and is still in that state, sorted.
using ReminderRecord = std::vector<ReminderMark>;

struct ReminderSnack {
    std::string FileName;
    std::string Title;  // on one line
    ReminderState State = ReminderState::Soon;
    long long DaysLeft = 0;  // below 1 for a spoiled snack
};

struct ReminderReckoning {
    std::vector<ReminderSnack> Announce;  // not announced before in their state, the soonest first
    ReminderRecord Record;                // what the record holds after this check
};

// The shelf's snacks to announce on `today`, given what `announced` holds: opened snacks with at most
// `withinDays` days left, and those spoiled at most `withinDays` days ago. Unopened snacks, those without a
// period and damaged ones (an opening date that is no calendar date, a period below -1) are never announced.
// The record keeps the snacks still in the state they were announced in, so that each is told once per state.
ReminderReckoning ReckonReminders(const std::vector<OyatuEntry>& shelf, int today, int withinDays,
                                  const ReminderRecord& announced);

// What the notification says and names.
struct ReminderNotice {
    std::string Summary;                 // 「戸棚のおやつ3個が3日以内に期限切れになります」
    std::string Body;                    // the soonest titles with their days, one a line
    std::vector<std::string> FileNames;  // the snacks 「冷蔵庫にしまう」 stores, the soonest first
    bool operator==(const ReminderNotice&) const = default;
};
ReminderNotice ReminderNoticeOf(const std::vector<ReminderSnack>& snacks, int withinDays);

// The record's file in our settings folder (never PostPet's).
std::string ReminderRecordPath();
// The record in the file at `path`; empty when the file is missing or unreadable, and lines it does not
// understand are left out (at worst a snack is told once more).
ReminderRecord ReadReminderRecord(const std::string& path);
// Writes the record beside its file and renames it in. Returns "" or what failed.
std::string WriteReminderRecord(const std::string& path, const ReminderRecord& record);

// One check of the shelf folder `shelfDir` against the record at `recordPath`. Nothing when the folder
// cannot be read (no PostPet, an unreadable shelf): silent, and the record stays as it is.
struct ReminderCheck {
    std::optional<ReminderNotice> Notice;  // nothing new to tell when empty
    ReminderRecord Record;                 // to write once the notice went out (CommitReminderCheck)
    bool RecordChanged = false;
};
std::optional<ReminderCheck> CheckShelfForReminders(const std::string& shelfDir, int today, int withinDays,
                                                    const std::string& recordPath);
// Writes the check's record when it changed. A notice that could not be shown is not committed, so that it is
// told at the next check.
void CommitReminderCheck(const ReminderCheck& check, const std::string& recordPath);


// The actions' ids on the notification.
inline constexpr const char* kStoreActionId = "store";
inline constexpr const char* kOpenActionId = "open";
// Told when 「冷蔵庫にしまう」 is chosen while PostPet runs.
inline constexpr const char* kStoreRefusedForPostPetMessage =
    "ポストペットが起動しているため、\r\nおやつを冷蔵庫にしまえません";

// A check of the settings' shelf on `today` when reminders are on, shown as a desktop notification with the
// two actions: `onStore` gets the announced snacks' names, `onOpen` asks for the window, `onClosed` runs once
// the notification is gone. The record is written once the notification was shown (or when there was nothing
// new to tell). Returns true when a notification went out.
bool RemindOfShelf(int today, std::function<void(const std::vector<std::string>& fileNames)> onStore,
                   std::function<void()> onOpen, std::function<void()> onClosed);

// The reminders' command lines: "--check" (a check without a window, from the autostart entry or the timer),
// "--store NAME..." and "--open" (a notification's actions, handed to the running hiyabo or starting one).
enum class ReminderCommand { None, Check, Store, Open };
struct ReminderCommandLine {
    ReminderCommand Command = ReminderCommand::None;
    std::vector<std::string> FileNames;  // --store
    bool operator==(const ReminderCommandLine&) const = default;
};
ReminderCommandLine ParseReminderCommandLine(const std::vector<std::string>& arguments);
// The arguments that ask hiyabo to store `fileNames`.
std::vector<std::string> StoreCommandLine(const std::vector<std::string>& fileNames);
// How long a check without a window waits for the user's answer to its notification at most.
inline constexpr int kReminderWaitSeconds = 600;
