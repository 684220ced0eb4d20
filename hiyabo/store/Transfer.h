// Putting snacks into the fridge and taking them out: TransferOyatu and the two commands around it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "platform/SafeFile.h"

// What one transfer did, so that commands and tests can tell.
enum class TransferOutcome {
    Transferred,     // copied (and moved, dated or shifted as asked)
    TooLarge,        // over 4096 bytes: nothing happened
    SameDirectory,   // the target is the source's own folder: nothing copied
    Failed,          // a step failed; the user was told and every file is still complete somewhere
    NotReached,      // a batch stopped before this snack (PostPet started, or the user cancelled): untouched
};

// What a batch tells the user: its progress text, and after a cancel what it did ("しまいました").
struct TransferTexts {
    const char* Progress;
    const char* Done;
};

inline constexpr const char* kStoredMessage = "このおやつを冷蔵庫にしまいました";
inline constexpr const char* kTakenOutMessage = "このおやつを冷蔵庫から出しました";
// Added to the report of a batch that PostPet stopped: the snacks already copied were left on the shelf too.
inline constexpr const char* kSourcesKeptForPostPetText = "\r\n冷蔵庫に入れたおやつも、戸棚にそのまま残しています。";
// ... and of a take-out that PostPet stopped, after the names of the snacks already shown as taken out.
inline constexpr const char* kNotTakenOutForPostPetText = "は戸棚に出さず、冷蔵庫に残しています。";
inline constexpr TransferTexts kStoreTexts{"おやつを冷蔵庫にしまっています", "しまいました"};
inline constexpr TransferTexts kTakeOutTexts{"おやつを冷蔵庫から出しています", "出しました"};

// Copies the snack at `sourcePath` into `targetDir` (created when missing). The copy is written beside
// its final name and renamed in; with `shiftOpeningDate` its opening date is moved forward by the days it
// spent in the fridge before the rename. The source is deleted only after all of that succeeded and while
// the target still leads to that copy. A target (or its stored-date file) that is a symbolic link leading
// out of `targetDir` is refused. Ends by
// showing the information window with `message` (empty when source and target are the same folder).
TransferOutcome TransferOyatu(const std::string& sourcePath, const std::string& targetDir, bool removeSource,
                              bool recordStoredDate, const std::string& message, bool shiftOpeningDate,
                              bool showStored);

// TransferOyatu over several snacks, with one wait for the disk instead of one per file: each snack is
// checked, copied beside its place with its stored-date file and shown (as TransferOyatu shows it), with
// PostPetRunning asked after each and a Cancel offered between snacks; then every copy is synced and
// renamed in, the target folder synced once, and only then each source whose copy is durable deleted.
// Failures are reported per snack by its file name, as TransferOyatu reports them; a failure of the whole
// target drive (no space, read-only, a disk error, a folder that cannot be made) ends the batch instead:
// what was staged is still committed, and the user is told once why and how many stay where they were. A
// source goes only while its target still leads to the very copy renamed in (a drive that ignores letter
// case, or a link, can make two targets one file); the others are kept and named. A cancel is followed by
// what was done. One snack is simply TransferOyatu. Returns each snack's outcome, in order.
// With a `host`, the batch is part of the host's work (the intake's): it opens no progress window of its
// own and says nothing of a cancel; the host steps its own window before each snack and tells the user
// what was left. Such a batch never goes onto the shelf, so it does not stop for PostPet.
struct BatchHost;
std::vector<TransferOutcome> TransferOyatuBatch(const std::vector<std::string>& sourcePaths, const std::string& targetDir,
                                                bool removeSource, bool recordStoredDate, const std::string& message,
                                                bool shiftOpeningDate, bool showStored, const TransferTexts& texts,
                                                const BatchHost* host = nullptr);

// What a host says before each snack of its batch: take it, leave it alone (it stays NotReached), or stop
// there as at a Cancel (it and the rest stay NotReached; what was staged is committed).
enum class BatchStep { Take, Leave, Stop };
struct BatchHost {
    std::function<BatchStep(std::size_t index)> before;
    Progress* window = nullptr;  // the host's window, turned while the batch makes its copies durable
};

// The opening-date shift on a copy of a fridge snack: opening + (today - stored day), by calendar days.
// Unopened snacks are left alone. Returns "" or what failed; *noStoredDay tells that the fridge copy had
// no stored day, in which case the opening date is kept.
std::string ShiftOpeningDate(const std::string& targetPath, const std::string& fridgePath, bool* noStoredDay);

// What the user is told when the copies of `names` at the target are no longer the files renamed in (a
// drive that ignores letter case made two names one file, or a link led one copy onto another) or are
// gone: their sources were kept.
std::string CopyReplacedMessage(const std::vector<std::string>& names);

// What the user is told when `linkName` at the target (the snack's name or its stored-date file's) is a
// symbolic link leading out of the target folder: `name` was not moved.
std::string LinkLeadsOutMessage(const std::string& name, const std::string& linkName);

// The file name of `target` or, `withStoredDate`, of its stored-date file when that is a symbolic link
// leading out of the target's folder (a copy written through it would land elsewhere); "" when neither is.
std::string TargetLinkLeadingOut(const std::string& target, bool withStoredDate);

// True when the failure of `file` concerns its whole drive (no space, over the quota, read-only, a disk
// error), which every later snack would meet again: the batch stops, and `why` gets the reason in the
// user's words for StoppedMessage.
bool StopsTheBatch(const platform::StagedFile& file, std::string& why);

// What a batch says once when a failure of the whole target drive (`why`: no space, read-only, a disk
// error) stopped it: how many of the `total` snacks were `doneVerb` and that the rest stay where they were.
std::string StoppedMessage(const std::string& why, int total, int done, const std::string& doneVerb);

// "冷蔵庫にしまう": stores the named shelf snacks into the current room, stopping once PostPet runs.
std::vector<TransferOutcome> StoreOyatu(const std::vector<std::string>& fileNames);
// "冷蔵庫から出す": takes the named snacks of the current room out onto the shelf, stopping once PostPet runs.
std::vector<TransferOutcome> TakeOutOyatu(const std::vector<std::string>& fileNames);
