// Which of the shelf's snacks to remind the user of, and the record that tells each of them once per state.
#include "Reminders.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "common/DateSerial.h"
#include "common/StringRelatedLibrary.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/Oyatuload.h"
#include "platform/DesktopNotification.h"
#include "platform/IniFile.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

// Holds its defaults until LoadReminderChoices replaces it; RemindOfShelf and SaveReminderChoices
// read it.
ReminderChoices Reminders;

namespace {

constexpr const char* kRecordFileName = "hiyabo-reminders.txt";
constexpr std::int64_t kRecordMaxBytes = 1 << 20;  // far beyond a shelf's worth of lines
constexpr int kWithinDaysMax = 60;

// Used in both directions: reading maps the word to the state, writing the state to the word. A
// changed word makes lines already on disk unreadable.
const std::pair<ReminderState, const char*> kStateNames[] = {
    {ReminderState::Soon, "soon"},
    {ReminderState::Spoiled, "spoiled"},
};

// A record line holds the file name between tabs: tabs, line ends and '%' in it are written as %XX.
std::string EscapeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        // '%' is escaped too, or UnescapeName could not tell a literal one from a code: "a%b.pac"
        // is written as "a%25b.pac".
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            // Room for '%', two hex digits and the closing NUL; the cast keeps bytes above 7F from
            // being sign-extended into more digits.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeName(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%': in "a%4" the index is 1 and 1 + 2 reaches the size
        // 3, so the whole name is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const std::string hex = text.substr(i + 1, 2);
        // Checked first because stoi alone would take a sign or a leading space, as in "+4", and
        // would throw on letters outside the hex range.
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return out;
}

std::optional<int> ParseInt(const std::string& text) {
    // Eleven characters are the longest int, "-2147483648".
    if (text.empty() || text.size() > 11) return std::nullopt;
    std::size_t used = 0;
    try {
        const long value = std::stol(text, &used);
        // The used count refuses trailing text such as "12x". Where long is wider than int, the
        // range test refuses values such as 99999999999 before the cast.
        if (used != text.size() || value < INT_MIN || value > INT_MAX) return std::nullopt;
        return static_cast<int>(value);
    } catch (...) {
        return std::nullopt;
    }
}

// A record whose opening date is a real calendar day and whose period is one the format knows.
bool HeaderMakesSense(const OyatuHeader& header) {
    if (header.LimitDays < -1) return false;
    // The date must survive the way to a serial number and back: 30 February cannot return as
    // itself, so such a header is refused.
    const int opened = DateSerial(header.OpenYear, header.OpenMonth, header.OpenDay);
    return SerialToDate(opened) == CalendarDate{header.OpenYear, header.OpenMonth, header.OpenDay};
}

// Makes a title fit one line of the notification: line ends and tabs become spaces, runs of spaces
// shrink to one, and the ends are trimmed. A title of blanks alone comes out empty, for which
// ReckonReminders shows the file name.
std::string OneLine(std::string title) {
    for (char& c : title)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    std::string out;
    for (char c : title)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return TrimSpaces(out);
}

}  // namespace

void LoadReminderChoices() {
    platform::ProfileReadScope oneReading;
    const std::string file = SettingsFilePath();
    // Filled apart and assigned whole at the end, so values from an earlier load do not linger. An
    // unreadable Enabled counts as off; a WithinDays that is no number or lies outside 1 to 60
    // leaves the default of ReminderChoices.
    ReminderChoices c;
    c.Enabled = ParseBoolean(platform::ReadProfileString(file, kReminderSection, "Enabled", "False")).value_or(false);
    const auto days = ParseInt16(platform::ReadProfileString(file, kReminderSection, "WithinDays", "3"));
    if (days && *days >= 1 && *days <= kWithinDaysMax) c.WithinDays = *days;
    Reminders = c;
}

void SaveReminderChoices() {
    const std::string file = SettingsFilePath();
    platform::WriteProfileString(file, kReminderSection, "Enabled", Reminders.Enabled ? "True" : "False");
    platform::WriteProfileString(file, kReminderSection, "WithinDays", std::to_string(Reminders.WithinDays));
}

// Works on its arguments alone, without reading files or the clock. `announced` must be sorted,
// since it is searched by halving; ReadReminderRecord delivers it so. The result holds the new
// record for the whole shelf and, apart from it, the snacks not yet announced.
ReminderReckoning ReckonReminders(const std::vector<OyatuEntry>& shelf, int today, int withinDays,
                                  const ReminderRecord& announced) {
    ReminderReckoning r;
    for (const OyatuEntry& entry : shelf) {
        const OyatuHeader& header = entry.Header;
        if (!header.IsOpened() || !HeaderMakesSense(header)) continue;
        const OyatuDaysLeft days = ReckonDaysLeft(header, false, 0, today);
        ReminderState state;
        // With withinDays 3, a snack with 3 days left is Soon and one with 4 is passed over; a
        // spoiled one at -2 still counts, at -3 no longer.
        if (days.Kind == OyatuDaysKind::Left && days.Days <= withinDays) state = ReminderState::Soon;
        else if (days.Kind == OyatuDaysKind::Spoiled && days.Days > -withinDays) state = ReminderState::Spoiled;
        else continue;
        // The state is part of the mark, so a snack announced as Soon is announced once more when
        // it has spoiled.
        ReminderMark mark{entry.FileName, state, DateSerial(header.OpenYear, header.OpenMonth, header.OpenDay),
                          header.LimitDays};
        if (!std::binary_search(announced.begin(), announced.end(), mark)) {
            const std::string title = OneLine(entry.Title);
            r.Announce.push_back({entry.FileName, title.empty() ? entry.FileName : title, state, days.Days});
        }
        // Recorded whether announced now or earlier, because this record replaces the old one
        // entirely. A snack that has left the shelf or the time window drops out of it.
        r.Record.push_back(std::move(mark));
    }
    // Sorted before unique, which removes only neighbouring duplicates; the order also lets the
    // record be compared with the one read from disk.
    std::sort(r.Record.begin(), r.Record.end());
    r.Record.erase(std::unique(r.Record.begin(), r.Record.end()), r.Record.end());
    // Fewest days first, so that the titles cut off by ReminderNoticeOf are the least urgent ones.
    // The file name settles ties.
    std::stable_sort(r.Announce.begin(), r.Announce.end(), [](const ReminderSnack& a, const ReminderSnack& b) {
        return a.DaysLeft != b.DaysLeft ? a.DaysLeft < b.DaysLeft : a.FileName < b.FileName;
    });
    return r;
}

ReminderNotice ReminderNoticeOf(const std::vector<ReminderSnack>& snacks, int withinDays) {
    ReminderNotice n;
    std::size_t soon = 0, spoiled = 0;
    for (const ReminderSnack& s : snacks) {
        (s.State == ReminderState::Soon ? soon : spoiled) += 1;
        // Every snack's name is kept, also of those whose titles do not fit in the body, so that
        // the store action covers all that the summary counts.
        n.FileNames.push_back(s.FileName);
    }
    const std::string within = std::to_string(withinDays) + "日以内に期限切れになります";
    // One spoiled and two soon with withinDays 3 give "戸棚のおやつ1個が期限切れ、2個が3日以内に期限切れになります". An empty
    // list leaves the summary empty.
    if (soon > 0 && spoiled > 0)
        n.Summary = "戸棚のおやつ" + std::to_string(spoiled) + "個が期限切れ、" + std::to_string(soon) + "個が" + within;
    else if (soon > 0)
        n.Summary = "戸棚のおやつ" + std::to_string(soon) + "個が" + within;
    else if (spoiled > 0)
        n.Summary = "戸棚のおやつ" + std::to_string(spoiled) + "個が期限切れになりました";
    for (std::size_t i = 0; i < snacks.size() && i < kReminderTitlesShown; ++i) {
        const ReminderSnack& s = snacks[i];
        if (!n.Body.empty()) n.Body += "\n";
        n.Body += s.Title + "（" +
                  (s.State == ReminderState::Spoiled ? std::string("期限切れ") : "あと" + std::to_string(s.DaysLeft) + "日") +
                  "）";
    }
    if (snacks.size() > kReminderTitlesShown) n.Body += "\nほか" + std::to_string(snacks.size() - kReminderTitlesShown) + "個";
    return n;
}

std::string ReminderRecordPath() { return platform::UserSettingsDirectory() + "/" + kRecordFileName; }

ReminderRecord ReadReminderRecord(const std::string& path) {
    ReminderRecord record;
    const auto bytes = platform::ReadRegularFile(path, kRecordMaxBytes);
    // Without readable contents nothing counts as announced, so the snacks now due are told again.
    if (!bytes) return record;
    std::istringstream in(*bytes);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        // The piece after the last tab, which the loop does not reach. "soon", a name, 45000 and 7
        // parted by tabs make four fields; an empty line makes one and is skipped.
        fields.push_back(line.substr(start));
        if (fields.size() != 4) continue;
        const auto state = std::find_if(std::begin(kStateNames), std::end(kStateNames),
                                        [&](const auto& row) { return fields[0] == row.second; });
        const auto name = UnescapeName(fields[1]);
        const auto opened = ParseInt(fields[2]);
        const auto limit = ParseInt(fields[3]);
        // A damaged line is dropped alone and the rest still count; the cost is at most a repeated
        // reminder for its snack.
        if (state == std::end(kStateNames) || !name || name->empty() || !opened || !limit) continue;
        record.push_back({*name, state->first, *opened, *limit});
    }
    // The file may have been edited by hand, but the search in ReckonReminders and the comparison
    // in CheckShelfForReminders need sorted marks without duplicates.
    std::sort(record.begin(), record.end());
    record.erase(std::unique(record.begin(), record.end()), record.end());
    return record;
}

std::string WriteReminderRecord(const std::string& path, const ReminderRecord& record) {
    std::string text;
    for (const ReminderMark& mark : record) {
        const char* state = "soon";
        for (const auto& [s, name] : kStateNames)
            if (s == mark.State) state = name;
        text += std::string(state) + "\t" + EscapeName(mark.FileName) + "\t" + std::to_string(mark.OpenedOn) + "\t" +
                std::to_string(mark.LimitDays) + "\n";
    }
    return platform::WriteFileSafely(path, text);
}

std::optional<ReminderCheck> CheckShelfForReminders(const std::string& shelfDir, int today, int withinDays,
                                                    const std::string& recordPath) {
    // No value means that the shelf could not be checked, and the record stays untouched; a check
    // without a Notice means that nothing new is due.
    if (shelfDir.empty()) return std::nullopt;
    // ScanOyatuDir reads a folder it cannot open as empty; the check tells that apart, so that a shelf that
    // is away for a while does not clear the record and have every snack told again when it is back.
    DIR* folder = ::opendir(shelfDir.c_str());
    if (!folder) return std::nullopt;
    ::closedir(folder);
    OyatuList shelf;
    ScanOyatuDir(shelf, shelfDir);
    const ReminderRecord announced = ReadReminderRecord(recordPath);
    ReminderReckoning reckoning = ReckonReminders(shelf.Entries, today, withinDays, announced);
    ReminderCheck check;
    if (!reckoning.Announce.empty()) check.Notice = ReminderNoticeOf(reckoning.Announce, withinDays);
    // Both sides are sorted and free of duplicates, so they differ only when the marks do, and an
    // unchanged shelf causes no write.
    check.RecordChanged = reckoning.Record != announced;
    check.Record = std::move(reckoning.Record);
    return check;
}

// Kept apart from the check, so that the caller can wait until the user has really been told.
void CommitReminderCheck(const ReminderCheck& check, const std::string& recordPath) {
    if (check.RecordChanged) WriteReminderRecord(recordPath, check.Record);
}

bool RemindOfShelf(int today, std::function<void(const std::vector<std::string>& fileNames)> onStore,
                   std::function<void()> onOpen, std::function<void()> onClosed) {
    // Returns true only when a notification was shown. On each false return the three callbacks
    // have not been handed on, so onClosed will not be called.
    if (!Reminders.Enabled) return false;
    const std::string recordPath = ReminderRecordPath();
    const auto check = CheckShelfForReminders(AppSettings.PostPetOyatuDir, today, Reminders.WithinDays, recordPath);
    if (!check) return false;
    if (!check->Notice) {
        // Nothing to tell, but marks may have gone, such as that of a snack taken off the shelf;
        // saving now keeps the record in step.
        CommitReminderCheck(*check, recordPath);
        return false;
    }
    const ReminderNotice notice = *check->Notice;
    const std::vector<platform::NotificationAction> actions = {{kStoreActionId, kStoreActionText},
                                                               {kOpenActionId, kOpenActionText}};
    // The installed icon by its name; a portable program's picture beside it.
    std::error_code ec;
    const std::string picture = platform::ProgramDirectory() + "/hiyabo-48.png";
    const std::string icon = std::filesystem::is_regular_file(picture, ec) && !platform::RunsInstalled() ? picture : "hiyabo";
    // The handler owns its copy of the names and the callbacks, because a button may be pressed
    // after this function has returned.
    const bool shown = platform::ShowDesktopNotification(
        notice.Summary, notice.Body, icon, actions,
        [names = notice.FileNames, onStore = std::move(onStore), onOpen = std::move(onOpen)](const std::string& id) {
            if (id == kStoreActionId && onStore) onStore(names);
            else if (id == kOpenActionId && onOpen) onOpen();
        },
        std::move(onClosed));
    // Saved only once shown: after a failed notification the old record stands, and the next check
    // announces the same snacks again.
    if (shown) CommitReminderCheck(*check, recordPath);
    return shown;
}

namespace {

const std::pair<ReminderCommand, const char*> kCommandOptions[] = {
    {ReminderCommand::Check, "--check"},
    {ReminderCommand::Store, "--store"},
    {ReminderCommand::Open, "--open"},
};

}  // namespace

ReminderCommandLine ParseReminderCommandLine(const std::vector<std::string>& arguments) {
    ReminderCommandLine line;
    if (arguments.empty()) return line;
    // Only the first argument selects the command; an unknown one leaves the default Command of
    // ReminderCommandLine.
    for (const auto& [command, option] : kCommandOptions)
        if (arguments.front() == option) line.Command = command;
    // The other commands ignore further arguments. "--store a.pac ../b.pac notes.txt" keeps only
    // a.pac; unsuitable names are dropped without an error, so the list may end up empty.
    if (line.Command == ReminderCommand::Store) {
        // Only plain file names of the shelf: never a path that leads elsewhere.
        for (std::size_t i = 1; i < arguments.size(); ++i)
            if (HasPacExtension(arguments[i]) && arguments[i].find('/') == std::string::npos && arguments[i] != "..")
                line.FileNames.push_back(arguments[i]);
    }
    return line;
}

// The counterpart of ParseReminderCommandLine: the option must stay first and match its table.
// Names are passed on unfiltered, as the parser does the sorting out.
std::vector<std::string> StoreCommandLine(const std::vector<std::string>& fileNames) {
    std::vector<std::string> arguments{"--store"};
    arguments.insert(arguments.end(), fileNames.begin(), fileNames.end());
    return arguments;
}
