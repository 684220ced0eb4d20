// The simulated user, the model of where the user's snacks are, and the checks after every step.
#include "Simulation.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/snacks/OyatuListBox.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/store/Transfer.h"
#include "hiyabo/ui/OyatuMoveForm.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/SafeFile.h"
#include "platform/WorkFolder.h"
#include "platform/WindowList.h"
#include "tests/crash/CrashSweep.h"
#include "tests/crash/FridgeWorld.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// Drives the real main window with scripted dialogs and seeded random choices, and compares the
// folders on disk with a model after each step. A step seeds the generator, plans an action
// together with what it may change, then works the control. The dialogs' hooks call back into the
// Runner while that command is still running; they answer it and may start further actions inside
// it. Cuts run in a forked process and end in a restart with recovery, and faults come through
// test hooks. The functions at the end turn seeds into steps and shorten a failing list to one
// that can be replayed.
constexpr int kToday = 36950;  // 2001-02-28

// Indexed by Act in ActName and searched by ParseSteps, so the order must be that of the enum. The
// names also stand in printed and stored replay lists; renaming one makes those lists unreadable.
const char* const kActNames[] = {"store",      "take-out",    "discard-ref", "discard-shelf", "discard-all-ref",
                                 "discard-all-shelf", "info-ref", "info-shelf", "room", "header", "move",
                                 "pack-ref",   "pack-shelf",  "unpack-ref",  "unpack-shelf", "drop-snacks",
                                 "drop-archive", "postpet",   "close",       "restart",      "cut",  "fault"};
// Only the number of names is checked here. Two names swapped would still compile, and a replay
// would then run the wrong act.
static_assert(std::size(kActNames) == static_cast<std::size_t>(Act::Count));

// What the runs of this process did, for the summary.
struct Counts {
    // One total for the process: the replays made while shrinking a failure are counted as well.
    long steps = 0, injected = 0, cuts = 0, cutsCompleted = 0, faults = 0, restarts = 0, putBack = 0, ticks = 0;
} g_counts;

// The commands that change files: what a cut or a fault is made in.
const Act kFileCommands[] = {Act::Store,      Act::TakeOut,    Act::DiscardRef, Act::DiscardShelf,
                             Act::DiscardAllRef, Act::DiscardAllShelf, Act::Move, Act::PackRef,
                             Act::PackShelf,  Act::UnpackRef,  Act::UnpackShelf, Act::DropSnacks,
                             Act::DropArchive};
// What a user can do while a command shows a window or a progress step.
const Act kInjected[] = {Act::Store,      Act::TakeOut,   Act::DiscardRef, Act::DiscardShelf, Act::DiscardAllRef,
                         Act::DiscardAllShelf, Act::InfoRef, Act::InfoShelf, Act::Room, Act::Room, Act::Header,
                         Act::Header,     Act::PackRef,   Act::PackShelf,  Act::UnpackRef,   Act::UnpackShelf,
                         Act::DropSnacks, Act::Close,     Act::Move};

// A file that cannot be opened reads as empty text, so a caller that must tell a missing file from
// an empty one asks fs::exists first.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The length is compared first, because the unsigned subtraction would wrap for a text shorter
    // than the end. Capitals matter: .PAC does not end with .pac.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Pads with zeros and keeps the leading digits: 0x1f gives 00001f, and 0xabcdef1234 gives abcdef.
// With 16 digits a 64-bit number is kept whole, which step seeds need to be read back.
std::string Hex(std::uint64_t v, int digits = 6) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(v));
    return std::string(buffer).substr(0, static_cast<std::size_t>(digits));
}

std::string Join(const std::set<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ",") + i;
    return out;
}

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ",") + i;
    return out;
}

// The first `bytes` bytes of a UTF-8 text, not cutting a character.
std::string Clip(const std::string& text, std::size_t bytes) {
    // Past this line `bytes` is a valid index. The loop then steps back over UTF-8 continuation
    // bytes: おや clipped at 4 lands inside the second character, goes back to 3 and gives お….
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes) + "…";
}

std::string OneLine(std::string text) {
    // Ends because the replacement holds no line break of the kind searched for. A lone \n is left
    // as it is.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " / ");
    return text;
}

// Sends a drag entering the list and, when it was accepted, the drop, as a file manager drops files.
bool DropOn(QListWidget* view, const std::vector<fs::path>& files) {
    // May live on the stack because sendEvent handles both events before it returns; a posted
    // event would find it gone.
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
    data.setUrls(urls);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport, the child widget of an item view that takes its mouse and drag events.
    QApplication::sendEvent(view->viewport(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted();
}

// A click on a column of the list's header; a greyed header takes none.
bool ClickHeader(OyatuListBox* box, OyatuSortKey key) {
    QHeaderView* header = box->Header();
    const int column = box->ColumnOf(key);
    // The signal is emitted directly, past the widget's own handling of a disabled or hidden
    // header, so what a real click would respect is asked here.
    if (header == nullptr || column < 0 || header->isSectionHidden(column) || !header->isEnabled() ||
        !header->isVisible())
        return false;
    emit header->sectionClicked(column);
    return true;
}

// What the user's choices allow a step to change: snacks (by name and place) that may go or come, the
// snacks the user threw away, and other files that a discard-all may take.
struct Allowance {
    // Pairs of snack name and place. Storing s1.pac in room0 allows (s1.pac, shelf) to vanish and
    // (s1.pac, room0) to appear; the same snack turning up in room1 is still a failure.
    std::set<std::pair<std::string, std::string>> mayVanish, mayAppear;
    // Snacks that may end up nowhere at all. mayVanish alone lets a snack leave one place, but it
    // must still exist somewhere or be in a pack.
    std::set<std::string> discarded;
    std::set<std::string> othersMayGo;
    // Read only with unpackOthersReportOnly, to turn a lost file of the user's in these places
    // into a printed note.
    std::set<std::string> unpackedPlaces;
};

// One pack or unpack under way. The names are those in the place when the action was planned, so
// for an unpack they are the old snacks, not those of the pack.
struct PackIntent {
    std::string place;
    std::set<std::string> names;
    fs::path path;  // the pack chosen ("" : the dialog is cancelled)
    // Whether the path was already taken at planning time; RecordPack then leaves its list of
    // names as it was.
    bool existed = false;
};

class Runner {
public:
    // The process id in the folder name keeps test processes running side by side out of each
    // other's files. world_ is built from root_ and must stay declared after it.
    Runner(std::uint64_t worldSeed, const Options& options)
        : worldSeed_(worldSeed), options_(options),
          root_(fs::temp_directory_path() / ("hiyabo_sim_" + std::to_string(::getpid()))), world_(root_ / "w") {}

    // The window goes first, while its dialogs and hooks still stand, and the removals under way
    // end before the folders are deleted. Several hooks hold this Runner's address, so they are
    // cleared before it dies; left in place they would be called on a dead object in the next run.
    ~Runner() {
        form_.reset();
        FinishOldFileRemovals();
        SetCurrentDialogs(nullptr);
        platform::SetWindowListProvider({});
        platform::SetFileFaultForTesting({});
        SetPackFaultForTesting({});
        SetPreviousHandlerLookupForTesting({});
        ClearTodayForTesting();
        PostPetRunning = false;
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::optional<Failure> Run(const std::vector<Step>& steps) {
        BuildWorld();
        StartProgram();
        Check(Allowance{});
        for (std::size_t i = 0; i < steps.size() && !failure_; ++i) {
            stepIndex_ = i;
            // Each step starts the generator afresh, so its draws do not depend on how many the
            // earlier steps made. That is what lets Shrink drop steps and leave the draws of the
            // rest alone.
            rng_.seed(steps[i].seed);
            allow_ = Allowance{};
            injections_ = 0;
            claims_.clear();
            stepMessages_.clear();
            // An absolute position in the list of progress steps, so it counts on from those
            // already recorded: with 10 recorded, the cancel falls on one from 11 to 16. -1
            // cancels none.
            dialogs_.cancelProgressAtStep =
                Chance(0.15) ? static_cast<std::int32_t>(dialogs_.progressSteps.size()) + 1 + Pick(6) : -1;
            Log("step " + std::to_string(i) + ": " + ActName(steps[i].act) + " #" + Hex(steps[i].seed, 16));
            ++g_counts.steps;
            DoStep(steps[i].act);
            if (failure_) break;
            // Queued work of the command is delivered before anything is judged, so that its
            // effects count for this step and not the next.
            QCoreApplication::processEvents();
            // Stopped again in case the command started it: a tick by the clock would make a
            // replay differ from the run it repeats.
            if (form_) form_->TimerForCheckExecutionOfPostPet->stop();
            if (form_ && !form_->isVisible()) {
                Log("  the window is closed: the program has ended; it starts again");
                Restart();
            }
            CheckClaims();
            // Also takes the folders as found for the new model, so the next step is judged only
            // on what it changes itself.
            Check(allow_);
            CheckFrozenShelf("after the step");
        }
        return failure_;
    }

private:
    // ---- randomness ---------------------------------------------------------------------------------
    int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
    // Each call uses up a draw. Adding, removing or reordering calls of Chance and Pick changes
    // what a recorded step seed does, and with it the stored replays.
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    // ---- the log and failures ----------------------------------------------------------------------
    void Log(const std::string& line) { log_.push_back(std::string(static_cast<std::size_t>(2 * depth_), ' ') + line); }

    // Keeps the first failure with a copy of the log up to it; later ones only add a line to the
    // running log. The kind is what Shrink compares, so one kind of fault needs one fixed word,
    // with names and paths left to `what`.
    void Fail(const std::string& kind, const std::string& what) {
        Log("  !! " + kind + ": " + what);
        if (failure_) return;
        failure_ = Failure{stepIndex_, kind, what, {}};
        failure_->log = log_;
    }

    // ---- the world ---------------------------------------------------------------------------------
    std::vector<std::pair<std::string, fs::path>> Places() const {
        // The places where a snack counts as present. The bin and the pack folder are not among
        // them: a snack found only there must be allowed for as discarded or as held by a pack.
        std::vector<std::pair<std::string, fs::path>> places = {{"shelf", world_.Shelf()}};
        for (int n = 0; n < 4; ++n) places.push_back({"room" + std::to_string(n), world_.Room(n)});
        places.push_back({"drop", world_.Drop()});
        return places;
    }

    fs::path FolderOf(const std::string& place) const {
        for (const auto& [name, folder] : Places())
            if (name == place) return folder;
        return {};
    }

    // Compares with and without a trailing slash, which lexically_normal keeps. An unknown folder
    // gives a name that matches no place, so nothing allowed there excuses a change in a real
    // place.
    std::string PlaceOfDir(const std::string& dir) const {
        const fs::path wanted = fs::path(dir).lexically_normal();
        for (const auto& [name, folder] : Places())
            if (folder.lexically_normal() == wanted || (folder.lexically_normal() / "") == wanted) return name;
        return "elsewhere:" + dir;
    }

    std::string CurrentRoom() const { return PlaceOfDir(AppSettings.CurrentRoomDir); }

    // The icon comes from the name, so no draw is spent on it. The bytes are read back from disk,
    // which makes the later comparison one with the file as it was written. bytes_ has one entry
    // per name, so a name must not be used for two different snacks.
    void MakeSnack(const fs::path& path) {
        const std::string name = path.filename().string();
        OyatuHeader h;
        h.NumbersLeft = 3;
        h.LimitDays = 30;
        const std::string error =
            WriteSnackFile(path.string(), "シム " + name, h, static_cast<int>(std::hash<std::string>{}(name) % SampleIconCount()));
        if (!error.empty()) Fail("harness", "cannot write " + path.string() + ": " + error);
        bytes_[name] = Read(path);
    }

    // Registers a file that commands must leave alone, by its path and bytes: moved elsewhere it
    // counts as deleted.
    void AddOther(const fs::path& path, const std::string& bytes) {
        Write(path, bytes);
        others_[path.string()] = bytes;
    }

    void BuildWorld() {
        world_.Reset();
        fs::create_directories(world_.Packs());
        // ListChoices and PostPetRunning are globals, reset so that an earlier run in this process
        // does not change how this one goes.
        ListChoices = OyatuListChoices{};
        PostPetRunning = false;
        SetTodayForTesting(kToday);
        SetCurrentDialogs(&dialogs_);
        SetPreviousHandlerLookupForTesting([](const std::string&) { return std::string(); });
        // Answers from postPetOn_, the simulated truth. The program's own PostPetRunning follows
        // only when it looks, and the two may differ in between.
        platform::SetWindowListProvider([this]() -> std::optional<platform::WindowList> {
            platform::WindowList windows;
            if (postPetOn_) windows.push_back({"postpet20.exe", "postpet20.exe", "PostPet"});
            return windows;
        });
        ResetArchiverLibrariesForTesting();
        GetArchiverFlags();
        // The hooks are set before the window exists, so that anything it shows while loading is
        // already answered.
        dialogs_.whileMessageOpen = [this](const MessageRequest& r) { WhileMessage(r); };
        dialogs_.whileInfoWindowOpen = [this](const OyatuInfoRequest& r) { WhileInfoWindow(r); };
        dialogs_.whileFileDialogOpen = [this](const FileDialogRequest& r) { WhileFileDialog(r); };
        dialogs_.whileModalWindowOpen = [this](void* w) { WhileModalWindow(w); };
        dialogs_.onProgressStep = [this](const ScriptedDialogs::ProgressStep& s) { OnProgressStep(s); };

        // A generator of its own, fed by the world seed alone: the same world comes back whatever
        // steps follow. It gives 3 to 10 snacks on the shelf, up to 4 in each room and 2 to 4 in
        // the first pack.
        std::mt19937_64 r(worldSeed_);
        const int onShelf = 3 + static_cast<int>(r() % 8);
        for (int i = 0; i < onShelf; ++i) {
            const fs::path p = world_.Shelf() / ("s" + std::to_string(i) + ".pac");
            MakeSnack(p);
            where_[p.filename().string()].insert("shelf");
        }
        for (int room = 0; room < 4; ++room) {
            const int inRoom = static_cast<int>(r() % 5);
            for (int i = 0; i < inRoom; ++i) {
                const fs::path p = world_.Room(room) / ("r" + std::to_string(room) + std::to_string(i) + ".pac");
                MakeSnack(p);
                WriteStoredDate(p.string());
                where_[p.filename().string()].insert("room" + std::to_string(room));
            }
        }
        // A pack the user made before, so that unpacks (and cuts of them) come from the first step on.
        const fs::path scratch = root_ / "make-start";
        fs::create_directories(scratch);
        const int packed = 2 + static_cast<int>(r() % 3);
        std::set<std::string> names;
        for (int i = 0; i < packed; ++i) {
            const fs::path p = scratch / ("k" + std::to_string(i) + ".pac");
            MakeSnack(p);
            names.insert(p.filename().string());
        }
        const fs::path pack = world_.Packs() / "start.paz";
        LhaAdd(nullptr, "", pack.string(), "*.pac", scratch.string() + "/");
        std::error_code ec;
        // With the folder gone, these snacks exist only inside the pack. bytes_ knows them, so an
        // unpack can be checked, but where_ has no entry until one brings them out.
        fs::remove_all(scratch, ec);
        if (fs::exists(pack)) packs_[pack.string()] = names;
        else Fail("harness", "no pack made: " + pack.string());
        // Files that are not snacks: plain notes, dotfiles like those a clean-up of work files
        // might sweep away, and one with its extension in capitals.
        AddOther(world_.Shelf() / "メモ.txt", "戸棚のメモ\n");
        AddOther(world_.Shelf() / ".hidden-note", "a dotfile of the user's\n");
        AddOther(world_.Room(0) / "note.txt", "room note\n");
        AddOther(world_.Room(1) / ".hidden-note", "another dotfile\n");
        AddOther(world_.Room(3) / "readme.TXT", "冷凍庫の説明\n");
    }

    void StartProgram() {
        frozen_ = false;
        form_ = std::make_unique<OyatuloadForm>();
        form_->Form_Load();
        form_->show();
        // Ticks come from the simulation only, so that a run replays the same way.
        form_->TimerForCheckExecutionOfPostPet->stop();
        // Loading may already have set PostPetRunning; the shelf is then taken as frozen from the
        // start.
        AfterTick();
    }

    void Restart() {
        // The old window is destroyed and its work folders released before recovery runs, as if
        // the process had ended. Recovery comes before the new window, which then loads the
        // repaired folders.
        form_.reset();
        frozen_ = false;
        FinishOldFileRemovals();  // the program's end waits for an unpack's removal of its old files
        platform::ReleaseWorkFoldersForTesting();  // the program's end lets go of its work folders
        const RecoveryReport report = RecoverAtStartup();
        ++g_counts.restarts;
        g_counts.putBack += static_cast<long>(report.putBack.size());
        if (!report.putBack.empty()) Log("  recovery put back " + std::to_string(report.putBack.size()) + " file(s)");
        for (const auto& folder : {world_.Shelf(), world_.Fridge(), world_.Room(0), world_.Room(1), world_.Room(2),
                                   world_.Room(3), world_.Bin(), world_.Drop(), world_.Packs()}) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                // Dotfiles here are taken for work files unless the user owns them, so none may
                // outlive the recovery. Observe passes over dotfiles; this is where a forgotten
                // one shows.
                if (name[0] == '.' && !others_.count(it->path().string()))
                    Fail("work-files-left", "after the restart: " + it->path().string());
            }
        }
        StartProgram();
    }

    // ---- the model and its checks -----------------------------------------------------------------------
    std::map<std::string, std::set<std::string>> Observe() {
        // Reads the folders afresh and fails on what no model could explain: a snack nobody made,
        // bytes that are not the snack's, a stranger's file. Whether a known snack may be where it
        // is found is left to Check.
        std::map<std::string, std::set<std::string>> seen;
        for (const auto& [place, folder] : Places()) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                const std::string path = it->path().string();
                // Work files of a command and the user's dotfiles are passed over; the latter are
                // compared through others_.
                if (name[0] == '.' || !it->is_regular_file()) continue;
                if (EndsWith(name, ".pac")) {
                    auto known = bytes_.find(name);
                    if (known == bytes_.end()) {
                        Fail("appeared", "a snack nobody made: " + path);
                    } else if (Read(it->path()) != known->second) {
                        Fail("changed", "not the snack's bytes (partial or another's): " + path);
                    }
                    // Noted even when its bytes are wrong, so a damaged snack is reported as
                    // changed and not also as lost.
                    seen[name].insert(place);
                } else if (!EndsWith(name, ".osd") && !others_.count(path)) {
                    Fail("appeared", "a file that is not the user's: " + path);
                }
            }
        }
        return seen;
    }

    // Goes by the names recorded when the pack was made; the pack itself is not opened. A pack
    // that has been deleted holds nothing.
    bool HeldByPack(const std::string& name) const {
        for (const auto& [path, names] : packs_)
            if (names.count(name) && fs::exists(path)) return true;
        return false;
    }

    // Compares model and disk in four passes: snacks gone from a place, snacks new in a place,
    // snacks that are nowhere, and the user's other files. It ends by replacing the model with
    // what was seen.
    void Check(const Allowance& a) {
        const auto seen = Observe();
        for (const auto& [name, places] : where_)
            for (const std::string& place : places) {
                auto s = seen.find(name);
                if ((s == seen.end() || !s->second.count(place)) && !a.mayVanish.count({name, place}))
                    Fail("lost", name + " vanished from " + place + " though the user did not choose it");
            }
        for (const auto& [name, places] : seen)
            for (const std::string& place : places) {
                auto w = where_.find(name);
                if ((w == where_.end() || !w->second.count(place)) && !a.mayAppear.count({name, place}))
                    Fail("appeared", name + " appeared in " + place + " where no command of the user put it");
            }
        for (const auto& [name, places] : where_) {
            // Catches what the passes above let through: s1.pac stored from the shelf may leave it
            // and may appear in the room, but if it arrives nowhere both passes are content. Only
            // a discard or a standing pack excuses it.
            if (places.empty() || seen.count(name) || a.discarded.count(name) || HeldByPack(name)) continue;
            Fail("lost", name + " (last in " + Join(places) + ") is nowhere whole, and the user did not throw it away");
        }
        for (auto it = others_.begin(); it != others_.end();) {
            const fs::path path = it->first;
            if (fs::exists(path) && Read(path) == it->second) {
                ++it;
                continue;
            }
            const std::string place = PlaceOfDir(path.parent_path().string());
            // The permission covers deletion only: a file that is still there with other bytes
            // fails even under a discard-all.
            if (a.othersMayGo.count(it->first) && !fs::exists(path)) {
                it = others_.erase(it);
                continue;
            }
            if (a.unpackedPlaces.count(place) && options_.unpackOthersReportOnly) {
                static std::set<std::string> told;  // each file once per program run
                if (told.insert(place + "/" + path.filename().string()).second)
                    std::printf("[ report only ] an unpack into %s took the user's file %s\n", place.c_str(),
                                path.filename().c_str());
                Log("  (report only) an unpack took " + path.string());
                it = others_.erase(it);
                continue;
            }
            Fail("other-file", "a file that is not a snack was " + std::string(fs::exists(path) ? "changed" : "deleted") +
                                   ": " + path.string());
            // Forgotten once reported, so the same file does not fail again at the following
            // steps.
            it = others_.erase(it);
        }
        // Rebuilt from disk, so snacks now held only by a pack leave the model; they come back
        // when an unpack sets them down.
        where_.clear();
        for (const auto& [name, places] : seen) where_[name] = places;
    }

    // A snack shown as stored (taken out) is in a room (on the shelf) once the step is over, unless a message
    // named it (a failure is reported) or another command of the step may have taken it away.
    void CheckClaims() {
        for (const auto& [name, where] : claims_) {
            // Any message of the step that holds the snack's name excuses it, whichever command
            // showed it.
            if (stepMessages_.find(name) != std::string::npos) continue;
            // A take-out that PostPet stopped says that the snacks it showed stay in the fridge (the first
            // ten by name, the others counted).
            if (where == "shelf" && stepMessages_.find(kNotTakenOutForPostPetText) != std::string::npos) continue;
            bool there = false, mayHaveGone = false;
            for (const auto& [place, folder] : Places()) {
                // A prefix test: room matches room0 to room3, because a later action in the step
                // may have moved the snack on, while shelf matches the shelf alone.
                if (place.rfind(where, 0) != 0) continue;
                there = there || fs::exists(folder / name);
                mayHaveGone = mayHaveGone || allow_.mayVanish.count({name, place});
            }
            if (!there && !mayHaveGone)
                Fail("false-message", name + " was shown as " + (where == "room" ? "stored" : "taken out") +
                                          " but is not " + (where == "room" ? "in a room" : "on the shelf"));
        }
    }

    // ---- PostPet ---------------------------------------------------------------------------------------
    std::map<std::string, std::string> ShelfFiles() const {
        // Names and bytes of what is visible on the shelf. Dotfiles are left out, so work files
        // lying there do not count as a change.
        std::map<std::string, std::string> files;
        std::error_code ec;
        for (fs::directory_iterator it(world_.Shelf(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name[0] != '.' && it->is_regular_file()) files[name] = Read(it->path());
        }
        return files;
    }

    // Takes the snapshot only when PostPetRunning turns true. Further ticks while it stays true
    // keep the first snapshot, otherwise a change between two ticks would be accepted unseen.
    void AfterTick() {
        if (PostPetRunning && !frozen_) {
            frozen_ = true;
            frozenShelf_ = ShelfFiles();
        } else if (!PostPetRunning) {
            frozen_ = false;
        }
    }

    void CheckFrozenShelf(const std::string& when) {
        if (!frozen_) return;
        const auto now = ShelfFiles();
        if (now == frozenShelf_) return;
        std::string diff;
        // Lists files that went (-) or came (+). When only the bytes of a file changed, the
        // failure names no file.
        for (const auto& [name, bytes] : frozenShelf_)
            if (!now.count(name)) diff += " -" + name;
        for (const auto& [name, bytes] : now)
            if (!frozenShelf_.count(name)) diff += " +" + name;
        Fail("postpet-shelf", "the shelf changed while PostPet ran (" + when + "):" + diff);
        // The changed shelf becomes the new reference, so one change is reported once and not at
        // each later check.
        frozenShelf_ = now;
    }

    // Calls the timer's slot by name, as the timer itself is kept stopped. The direct connection
    // runs it before the call returns, so AfterTick sees its result.
    void Tick() {
        if (!form_) return;
        ++g_counts.ticks;
        QMetaObject::invokeMethod(form_.get(), "TimerForCheckExecutionOfPostPet_Timer", Qt::DirectConnection);
        AfterTick();
    }

    void PostPetStep() {
        postPetOn_ = Chance(0.5) ? !postPetOn_ : postPetOn_;
        Log(std::string("  PostPet ") + (postPetOn_ ? "runs" : "is not running"));
        // In one case of five no tick follows: PostPet has started or stopped, but the monitor has
        // not noticed yet.
        if (Chance(0.8)) {
            Log("  the monitor ticks");
            Tick();
        }
    }

    // ---- the dialogs' hooks -----------------------------------------------------------------------------
    void Inject(const std::string& where) {
        // Comes before the early return, so a PostPetRunning that the command updated itself is
        // picked up even where nothing may be injected.
        AfterTick();
        // Depth 0 means that no command is running, for example a window shown while the program
        // loads. In a cut nothing is injected, because the plan made beforehand must cover all
        // that the command may change.
        if (noInject_ || failure_ || depth_ == 0) return;
        CheckFrozenShelf(where);
        if (Chance(0.12)) {
            Log("during " + where + ":");
            PostPetStep();
            CheckFrozenShelf(where);
        }
        // Injected actions open windows that inject again; the limits on depth and on the number
        // per step keep this from running on.
        if (depth_ > 2 || injections_ >= 3 || !Chance(0.3)) return;
        ++injections_;
        ++g_counts.injected;
        // Room and Header stand twice in the list and come twice as often. Cut, Fault and Restart
        // are not in it: they would replace or destroy the window whose command is still on the
        // stack.
        const Act act = kInjected[Pick(static_cast<int>(std::size(kInjected)))];
        Log("during " + where + ": " + ActName(act));
        const bool visible = form_ && form_->isVisible();
        Perform(act);
        // A Close inside a command must be refused. Only a window that was open before the action
        // counts, and the outer command returns into it after this.
        if (visible && form_ && !form_->isVisible())
            Fail("closed-during-command", "the main window closed while a command still ran (during " + where + ")");
        CheckFrozenShelf(where);
    }

    void WhileMessage(const MessageRequest& r) {
        // Kept before the checks below, which excuse a snack that a message of the step has named,
        // this message included.
        stepMessages_ += r.text + "\n";
        Log("message: " + OneLine(r.text));
        // Recognised by its wording: if the program's text changes, the check is skipped without a
        // word, so both must be changed together. The same goes for the unpack message further
        // down.
        if (r.text.find("にパックされました") != std::string::npos && !packStack_.empty()) {
            const PackIntent& p = packStack_.back();
            if (!fs::exists(p.path)) Fail("false-message", "the pack is reported made but is not there: " + p.path.string());
            // A snack the command named before (packed, but it could not be removed) may stay.
            for (const std::string& name : p.names)
                if (fs::exists(FolderOf(p.place) / name) && stepMessages_.find(name) == std::string::npos)
                    Fail("false-message", "the pack is reported made but " + name + " is still in " + p.place);
        }
        if (r.text.find("におやつを解凍しました") != std::string::npos && !unpackStack_.empty()) {
            // The last entry is the innermost unpack, the one whose message this is when an unpack
            // was injected into another.
            const PackIntent& u = unpackStack_.back();
            auto pack = packs_.find(u.path.string());
            if (pack != packs_.end())
                for (const std::string& name : pack->second)
                    if (!fs::exists(FolderOf(u.place) / name))
                        Fail("false-message", "the unpack is reported done but " + name + " is not in " + u.place);
        }
        // Comes before the answer is queued: an injected command shows messages of its own, and an
        // answer already waiting at the front would be taken by the first of them.
        Inject("the message 「" + Clip(OneLine(r.text), 60) + "」");
        if (r.buttons == MsgButtons::YesNo) {
            const bool yes = Chance(0.8);
            Log(std::string("  answer: ") + (yes ? "Yes" : "No"));
            dialogs_.answers.push_front(yes ? IDYES : IDNO);
        } else if (r.buttons == MsgButtons::OkCancel) {
            dialogs_.answers.push_front(Chance(0.8) ? IDOK : IDCANCEL);
        } else {
            dialogs_.answers.push_front(IDOK);
        }
    }

    void WhileInfoWindow(const OyatuInfoRequest& r) {
        // A batch shows each snack while its copy waits beside its place: the claim is checked at the step's end.
        if (r.InfoText == kStoredMessage) claims_.push_back({r.FileName, "room"});
        if (r.InfoText == kTakenOutMessage) claims_.push_back({r.FileName, "shelf"});
        Inject("the information window of " + r.FileName);
        // The window offers to skip the rest of a batch only where this pointer is set.
        if (r.SkipRest != nullptr) *r.SkipRest = Chance(0.3);
    }

    // The chosen path was fixed when the action was planned and is taken from the innermost pack
    // or unpack. An empty path answers as Cancel. As with messages, the injection comes first and
    // the answer after it.
    void WhileFileDialog(const FileDialogRequest& r) {
        Inject(std::string("the ") + (r.Kind == FileDialogKind::Save ? "save" : "open") + " dialog");
        std::vector<PackIntent>& stack = r.Kind == FileDialogKind::Save ? packStack_ : unpackStack_;
        std::string answer;
        if (!stack.empty()) answer = stack.back().path.string();
        Log("  the dialog answers " + (answer.empty() ? std::string("Cancel") : answer));
        dialogs_.fileAnswers.push_front(answer);
    }

    void OnProgressStep(const ScriptedDialogs::ProgressStep& s) {
        // The opening step of a progress is passed over half the time, so that more of the
        // interruptions fall in the middle of the work.
        if (s.done == 0 && !Chance(0.5)) return;
        if (Chance(0.2)) {
            PostPetStep();
            CheckFrozenShelf("a progress step");
        }
        Inject("progress step " + std::to_string(s.done) + "/" + std::to_string(s.total) + " (" + OneLine(s.text) + ")");
    }

    void WhileModalWindow(void* window) {
        // Gives null for any other window, which is then left alone.
        auto* move = qobject_cast<OyatuMoveForm*>(static_cast<QObject*>(window));
        if (move == nullptr) return;
        const int moves = 1 + Pick(2);
        for (int m = 0; m < moves && !failure_; ++m) {
            // Drawn separately, so both sides may show the same room and a snack be moved onto
            // itself.
            const int rooms[2] = {Pick(4), Pick(4)};
            for (int side = 0; side < 2; ++side) {
                move->SelectRoomCombo[side]->setCurrentIndex(rooms[side]);
                // Setting the index from code does not emit activated, which Qt sends only for a
                // user's choice, so it is sent here to make the window load the room.
                emit move->SelectRoomCombo[side]->activated(rooms[side]);
            }
            const int side = Pick(2);
            const std::vector<std::string> names = SelectLines(move->OyatuInRoomListBox[side]);
            const std::string from = "room" + std::to_string(rooms[side]);
            const std::string to = "room" + std::to_string(rooms[1 - side]);
            Log("  move " + Join(names) + " from " + from + " to " + to);
            // Allowed before the click, because the copy and whatever is injected during it
            // already change the folders.
            for (const std::string& n : names) {
                allow_.mayVanish.insert({n, from});
                allow_.mayAppear.insert({n, to});
            }
            move->CommandCopy[side]->click();
            Inject("the reorganising window");
        }
        move->CommandOK->click();
    }

    // ---- the user's actions ---------------------------------------------------------------------------------
    // Selects random lines of a list box as the user clicks them; the file names they show.
    std::vector<std::string> SelectLines(QListWidget* box) {
        std::vector<std::string> names;
        auto* list = qobject_cast<OyatuListBox*>(box);
        // A greyed list gives no selection, yet the caller still presses its button, and nothing
        // is allowed to change by it.
        if (!box->isEnabled() || list == nullptr) return names;
        box->clearSelection();
        const int count = box->count();
        // Now and then nothing is selected, to try the button on an empty selection; otherwise it
        // is one line, a random part or all of them.
        if (count == 0 || Chance(0.05)) return names;
        std::set<int> rows;
        const int how = Pick(3);
        if (how == 0) rows.insert(Pick(count));
        else if (how == 1)
            for (int i = 0; i < count; ++i) {
                if (Chance(0.4)) rows.insert(i);
            }
        else
            for (int i = 0; i < count; ++i) rows.insert(i);
        for (int row : rows) {
            box->item(row)->setSelected(true);
            // The name comes from the list as shown and not from the folder: the user chooses
            // among what is on the screen.
            names.push_back(list->EntryOf(row).FileName);
        }
        return names;
    }

    // Asks the folder and not the list, for commands that take a whole place, including snacks the
    // list does not show yet.
    std::set<std::string> SnacksIn(const std::string& place) const {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(FolderOf(place), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name[0] != '.' && EndsWith(name, ".pac")) names.insert(name);
        }
        return names;
    }

    // Plans one action (the selection, what it may change) and returns what drives its control.
    std::function<void()> Plan(Act act) {
        // Planning is kept apart from driving: for a cut, the plan runs in this process, where the
        // allowances stay, and only the returned function runs in the child. Allowances are added
        // to those of the step, so an injected action widens what its outer command may do and
        // does not replace it.
        OyatuloadForm* f = form_.get();
        switch (act) {
        case Act::Store: {
            const auto names = SelectLines(f->OyatuListBoxShelf);
            const std::string room = CurrentRoom();
            Log("  store " + Join(names) + " into " + room);
            for (const auto& n : names) {
                allow_.mayVanish.insert({n, "shelf"});
                allow_.mayAppear.insert({n, room});
            }
            return [f] { f->CommandOutShelf->click(); };
        }
        case Act::TakeOut: {
            const auto names = SelectLines(f->OyatuListBoxRef);
            Log("  take out " + Join(names) + " from " + CurrentRoom());
            // Only the arrival on the shelf is allowed. Nothing lets the snack leave its room, so
            // a take-out that removed it there would be reported as lost.
            for (const auto& n : names) allow_.mayAppear.insert({n, "shelf"});
            return [f] { f->CommandOutRef->click(); };
        }
        case Act::DiscardRef:
        case Act::DiscardShelf: {
            const bool ref = act == Act::DiscardRef;
            const auto names = SelectLines(ref ? f->OyatuListBoxRef : f->OyatuListBoxShelf);
            const std::string place = ref ? CurrentRoom() : "shelf";
            Log("  discard " + Join(names) + " from " + place);
            for (const auto& n : names) {
                allow_.mayVanish.insert({n, place});
                // Needed besides mayVanish: once gone from its place the snack may be nowhere,
                // which Check forgives only for discarded ones.
                allow_.discarded.insert(n);
            }
            QPushButton* button = ref ? f->CommandDiscardRef : f->CommandDiscardShelf;
            return [button] { button->click(); };
        }
        case Act::DiscardAllRef:
        case Act::DiscardAllShelf: {
            const bool ref = act == Act::DiscardAllRef;
            const std::string place = ref ? CurrentRoom() : "shelf";
            Log("  discard everything in " + place);
            for (const auto& n : SnacksIn(place)) {
                allow_.mayVanish.insert({n, place});
                allow_.discarded.insert(n);
            }
            // This command may also take the user's other files in the place; a discard of
            // selected snacks may not.
            for (const auto& [path, bytes] : others_)
                if (PlaceOfDir(fs::path(path).parent_path().string()) == place) allow_.othersMayGo.insert(path);
            QAction* action = ref ? f->mnuDeleteAllRef : f->mnuDeleteAllShelf;
            return [action] { action->trigger(); };
        }
        case Act::InfoRef:
        case Act::InfoShelf: {
            const bool ref = act == Act::InfoRef;
            SelectLines(ref ? f->OyatuListBoxRef : f->OyatuListBoxShelf);
            QPushButton* button = ref ? f->CommandInfoRef : f->CommandInfoShelf;
            return [button] { button->click(); };
        }
        case Act::Room: {
            const int room = Pick(4);
            Log("  room menu: " + std::string(kRoomMenuNames[static_cast<std::size_t>(room)]));
            QAction* action = f->mnuRefRoom[static_cast<std::size_t>(room)];
            return [action] { action->trigger(); };
        }
        case Act::Header: {
            auto* box = qobject_cast<OyatuListBox*>(Chance(0.5) ? f->OyatuListBoxRef : f->OyatuListBoxShelf);
            const OyatuSortKey keys[] = {OyatuSortKey::FileName, OyatuSortKey::Title, OyatuSortKey::DaysLeft};
            const OyatuSortKey key = keys[Pick(3)];
            Log(std::string("  header click on the ") + (box == f->OyatuListBoxRef ? "fridge" : "shelf") +
                " list, column " + std::to_string(static_cast<int>(key)));
            return [box, key] { ClickHeader(box, key); };
        }
        // Outside a cut nothing is allowed here: WhileModalWindow adds each move as it picks it.
        case Act::Move: {
            // In a cut, the window's moves are chosen in the cut process: any room snack may go to any room.
            if (noInject_)
                for (int from = 0; from < 4; ++from)
                    for (const auto& n : SnacksIn("room" + std::to_string(from)))
                        for (int to = 0; to < 4; ++to) {
                            allow_.mayVanish.insert({n, "room" + std::to_string(from)});
                            allow_.mayAppear.insert({n, "room" + std::to_string(to)});
                        }
            QAction* action = f->mnuOyatuMove;
            return [action] { action->trigger(); };
        }
        case Act::PackRef:
        case Act::PackShelf: {
            PackIntent p;
            p.place = act == Act::PackRef ? CurrentRoom() : "shelf";
            p.names = SnacksIn(p.place);
            // One time in ten the path stays empty and the dialog is cancelled; the snacks may
            // then still vanish by the allowance, but with no pack to hold them Check would call
            // them lost.
            if (!Chance(0.1)) p.path = world_.Packs() / ("p" + Hex(rng_()) + ".paz");
            p.existed = !p.path.empty() && fs::exists(p.path);
            Log("  pack " + p.place + " (" + Join(p.names) + ") into " + p.path.filename().string());
            // Not added to discarded: snacks that leave the place must be held by the recorded
            // pack, or Check reports them.
            for (const auto& n : p.names) allow_.mayVanish.insert({n, p.place});
            // Remembered for a cut, where the function below runs in the child and its RecordPack
            // reaches only the child's memory.
            plannedPack_ = p;
            QAction* action = act == Act::PackRef ? f->mnuPackRef : f->mnuPackShelf;
            return [this, action, p] {
                // On the stack only while the command runs, so messages and file dialogs in
                // between find the right intent even when packs are nested.
                packStack_.push_back(p);
                action->trigger();
                packStack_.pop_back();
                RecordPack(p);
            };
        }
        case Act::UnpackRef:
        case Act::UnpackShelf: {
            PackIntent u;
            u.place = act == Act::UnpackRef ? CurrentRoom() : "shelf";
            u.names = SnacksIn(u.place);
            // Packs that still stand, in the map's sorted order, so the same draw picks the same
            // pack in a replay.
            std::vector<std::string> made;
            for (const auto& [path, names] : packs_)
                if (fs::exists(path)) made.push_back(path);
            if (!made.empty() && !Chance(0.1)) u.path = made[static_cast<std::size_t>(Pick(static_cast<int>(made.size())))];
            Log("  unpack " + u.path.filename().string() + " into " + u.place + " (now " + Join(u.names) + ")");
            // An unpack may clear the place for the pack's snacks, so the old ones may vanish for
            // good. The pack's own snacks may appear there.
            for (const auto& n : u.names) {
                allow_.mayVanish.insert({n, u.place});
                allow_.discarded.insert(n);
            }
            if (!u.path.empty())
                for (const auto& n : packs_[u.path.string()]) allow_.mayAppear.insert({n, u.place});
            allow_.unpackedPlaces.insert(u.place);
            QAction* action = act == Act::UnpackRef ? f->mnuUnpackRef : f->mnuUnpackShelf;
            return [this, action, u] {
                unpackStack_.push_back(u);
                action->trigger();
                unpackStack_.pop_back();
            };
        }
        case Act::DropSnacks: {
            std::vector<fs::path> files;
            const std::string tag = Hex(rng_());
            const int count = 1 + Pick(3);
            const std::string room = CurrentRoom();
            for (int i = 0; i < count; ++i) {
                const fs::path p = world_.Drop() / ("d" + tag + std::to_string(i) + ".pac");
                MakeSnack(p);
                // Entered in the model at once: the files are made in the middle of a step, and
                // one that stays in the drop folder would otherwise count as appeared from
                // nowhere.
                where_[p.filename().string()].insert("drop");
                allow_.mayVanish.insert({p.filename().string(), "drop"});
                allow_.mayAppear.insert({p.filename().string(), room});
                files.push_back(p);
            }
            if (Chance(0.3)) {
                const fs::path note = world_.Drop() / ("n" + tag + ".txt");
                // Registered as the user's file, so an intake that took the note along with the
                // snacks would be a failure.
                AddOther(note, "not a snack\n");
                files.push_back(note);
            }
            Log("  drop " + std::to_string(files.size()) + " file(s) on the fridge list (" + room + ")");
            QListWidget* box = f->OyatuListBoxRef;
            return [box, files] {
                DropOn(box, files);
                // The intake starts from the event loop once the drop is over. Only queued calls are delivered:
                // painting in a cut's child process would wait for drawing threads that only the parent has.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            };
        }
        case Act::DropArchive: {
            const std::string tag = Hex(rng_());
            const fs::path scratch = root_ / ("make" + tag);
            fs::create_directories(scratch);
            const int count = 1 + Pick(3);
            const std::string room = CurrentRoom();
            for (int i = 0; i < count; ++i) {
                const fs::path p = scratch / ("a" + tag + std::to_string(i) + ".pac");
                MakeSnack(p);
                // Only the room is allowed. The loose files are deleted below, so until the intake
                // these snacks exist nowhere but in the archive.
                allow_.mayAppear.insert({p.filename().string(), room});
            }
            const bool zip = Chance(0.5);
            const fs::path archive = world_.Drop() / ("a" + tag + (zip ? ".zip" : ".lzh"));
            if (zip) {
                const std::string command = "cd '" + scratch.string() + "' && zip -q -X '" + archive.string() + "' *.pac";
                if (std::system(command.c_str()) != 0) Fail("harness", "zip failed");
            } else {
                LhaAdd(nullptr, "", archive.string(), "*.pac", scratch.string() + "/");
            }
            std::error_code ec;
            fs::remove_all(scratch, ec);
            if (!fs::exists(archive)) Fail("harness", "no archive made: " + archive.string());
            // The archive belongs to the user: an intake that removed or rewrote it fails as
            // other-file.
            others_[archive.string()] = Read(archive);
            Log("  drop the archive " + archive.filename().string() + " (" + std::to_string(count) + " snacks) on the fridge list (" + room + ")");
            QListWidget* box = f->OyatuListBoxRef;
            return [box, archive] {
                DropOn(box, {archive});
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            };
        }
        case Act::Close: {
            const bool menu = Chance(0.5);
            Log(menu ? "  menu 終了" : "  the window's close box");
            QAction* quit = f->mnuQuit;
            return [f, quit, menu] {
                if (menu) quit->trigger();
                else f->close();
            };
        }
        default:
            // An empty action and not a null function, since Perform calls whatever it gets.
            return [] {};
        }
    }

    void RecordPack(const PackIntent& p) {
        // Nothing to record when the dialog was cancelled, no file came of it, or the path was
        // taken before, in which case the earlier names stay.
        if (p.path.empty() || p.existed || !fs::exists(p.path)) return;
        packs_[p.path.string()] = p.names;
    }

    void Perform(Act act) {
        if (!form_ || failure_) return;
        // Planned before the depth goes up, so the plan's log lines stand at the outer level and
        // those of the hooks are indented below it. A depth above 0 is what tells Inject that a
        // command is running.
        std::function<void()> drive = Plan(act);
        ++depth_;
        drive();
        --depth_;
    }

    void DoStep(Act act) {
        switch (act) {
        case Act::PostPet:
            PostPetStep();
            return;
        case Act::Restart:
            Restart();
            return;
        case Act::Cut: {
            const Act command = kFileCommands[Pick(static_cast<int>(std::size(kFileCommands)))];
            // Six times in ten k is 1 to 15, otherwise 1 to 80; a k beyond the command's last step
            // lets it run to its end, which counts as completed.
            const long k = 1 + Pick(Chance(0.6) ? 15 : 80);  // most commands make a few dozen steps
            Log(std::string("  ") + ActName(command) + ", cut before its step " + std::to_string(k));
            // Set before Plan, because planning a Move allows more when it is on.
            noInject_ = true;
            // Emptied so that a command other than a pack does not record the pack of an earlier
            // step again.
            plannedPack_ = PackIntent{};
            std::function<void()> drive = Plan(command);
            // A forked child has only the thread that forks: the removal of an unpack's old files ends first,
            // and in the child it is part of the command.
            FinishOldFileRemovals();
            // The child shares the disk with this process but not its memory: files it changes
            // stay, while its log, claims and failures are gone. The checks after the restart
            // therefore judge a cut by the folders alone.
            const crash::CutResult result = crash::RunCut(
                [this, drive] {
                    ++depth_;
                    drive();
                    FinishOldFileRemovals();
                },
                k);
            noInject_ = false;
            ++(result == crash::CutResult::Cut ? g_counts.cuts : g_counts.cutsCompleted);
            if (result == crash::CutResult::Failed) Fail("crash", "the command's process died (not at a cut)");
            Log(result == crash::CutResult::Cut ? "  cut; the program starts again" : "  it completed; the program starts again");
            // Must come before the restart, which drops the frozen state and takes a new snapshot.
            CheckFrozenShelf("the cut command");
            // Done after a completed command too, as this process's window knows nothing of what
            // the child changed.
            Restart();
            // After the recovery, which may still change which files stand; RecordPack takes the
            // pack only if it is there now.
            RecordPack(plannedPack_);  // a pack the cut run completed is the user's now
            return;
        }
        case Act::Fault: {
            const Act command = kFileCommands[Pick(static_cast<int>(std::size(kFileCommands)))];
            const char* ops[] = {"write", "sync", "close", "rename", "syncdir", "remove", "mkdir"};
            const std::string op = ops[Pick(static_cast<int>(std::size(ops)))];
            const int nth = Chance(0.3) ? 0 : 1 + Pick(4);  // 0: every time
            const auto places = Places();
            // Half the time only one place fails. A path matches when it lies directly in that
            // folder or is the folder itself, as when a folder is synced or made.
            const fs::path only = Chance(0.5) ? places[static_cast<std::size_t>(Pick(static_cast<int>(places.size())))].second : fs::path();
            Log("  " + std::string(ActName(command)) + " with '" + op + "' failing " +
                (nth == 0 ? "every time" : "at its " + std::to_string(nth) + ". time") +
                (only.empty() ? "" : " in " + PlaceOfDir(only.string())));
            // Shared, so that copies of the hook held in a std::function go on counting together.
            auto seen = std::make_shared<int>(0);
            platform::SetFileFaultForTesting([op, nth, only, seen](const std::string& operation, const std::string& path) {
                if (operation != op) return false;
                if (!only.empty() && fs::path(path).lexically_normal().parent_path() != only.lexically_normal() &&
                    fs::path(path).lexically_normal() != only.lexically_normal())
                    return false;
                // Counts only calls that passed both filters: with rename, the shelf and nth 2,
                // the first rename on the shelf works, the second fails and the third works again.
                ++*seen;
                return nth == 0 || *seen == nth;
            });
            // The pack's own steps have a separate hook, so a pack can fail there as well as in
            // its file operations. Here the chosen step fails each time.
            if (Chance(0.3)) {
                const char* packOps[] = {"rename", "remove", "exchange"};
                const std::string packOp = packOps[Pick(3)];
                Log("  and the pack step '" + packOp + "' failing");
                SetPackFaultForTesting([packOp](const std::string& step, const std::string&) { return step == packOp; });
            }
            ++g_counts.faults;
            Perform(command);
            // Both hooks are cleared as soon as the command is over; the checks, a restart and the
            // following steps must work on a disk that behaves.
            platform::SetFileFaultForTesting({});
            SetPackFaultForTesting({});
            return;
        }
        case Act::Close:
            Perform(act);
            return;
        default:
            Perform(act);
            return;
        }
    }

    // Builds the world only; the draws of the steps come from their own seeds.
    std::uint64_t worldSeed_;
    Options options_;
    fs::path root_;
    crashworld::World world_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<OyatuloadForm> form_;
    std::mt19937_64 rng_;
    std::size_t stepIndex_ = 0;
    // How many commands are inside one another: 0 between steps, 1 in the step's own command, more
    // in injected ones. It also sets the log's indentation.
    int depth_ = 0;
    int injections_ = 0;
    bool noInject_ = false;
    // Whether PostPet really runs in the simulation. The rule that the shelf stays still is tied
    // to PostPetRunning, what the program has noticed, and not to this.
    bool postPetOn_ = false;
    bool frozen_ = false;
    std::map<std::string, std::string> frozenShelf_;
    std::vector<std::string> log_;
    std::optional<Failure> failure_;

    // Never shortened during a run: snacks that were discarded or packed keep their entry, so one
    // that comes back is still compared with its bytes.
    std::map<std::string, std::string> bytes_;               // every snack made: name -> bytes
    std::map<std::string, std::set<std::string>> where_;     // name -> the places that hold it
    std::map<std::string, std::set<std::string>> packs_;     // pack path -> the snack names it holds
    std::map<std::string, std::string> others_;              // the user's other files: path -> bytes
    PackIntent plannedPack_;
    std::vector<std::pair<std::string, std::string>> claims_;  // (snack, "room" or "shelf") shown as done
    std::string stepMessages_;                                  // every message text of the step
    Allowance allow_;
    // The innermost pack or unpack is the last entry. They are separate because a pack may be
    // injected into an unpack, and each dialog must find its own.
    std::vector<PackIntent> packStack_, unpackStack_;
};

}  // namespace

std::string CountsText() {
    const Counts& c = g_counts;
    return std::to_string(c.steps) + " steps, " + std::to_string(c.injected) + " actions injected into commands, " +
           std::to_string(c.ticks) + " monitor ticks, " + std::to_string(c.cuts) + " cuts (" +
           std::to_string(c.cutsCompleted) + " commands ended before their cut), " + std::to_string(c.faults) +
           " commands with a failing step, " + std::to_string(c.restarts) + " restarts (" + std::to_string(c.putBack) +
           " files put back)";
}

// The value must be a real act; Act::Count is one past the last name.
const char* ActName(Act act) { return kActNames[static_cast<std::size_t>(act)]; }

// Each call builds a new world from the seed, so runs do not build on one another and a replay
// starts where the first run did.
std::optional<Failure> RunSteps(std::uint64_t worldSeed, const std::vector<Step>& steps, const Options& options) {
    Runner runner(worldSeed, options);
    return runner.Run(steps);
}

std::vector<Step> StepsOf(std::uint64_t seed, std::size_t count) {
    // How often each act comes: the commands often, restarts, cuts and faults now and then.
    static const int kWeights[] = {8, 5, 4, 3, 2, 2, 2, 2, 5, 3, 2, 2, 2, 2, 2, 3, 2, 3, 1, 2, 3, 3};
    // The weights stand in the order of Act. A new act needs one at the same position; this line
    // notices only a wrong number of them.
    static_assert(std::size(kWeights) == static_cast<std::size_t>(Act::Count));
    // The same seed usually builds the world too; the xor keeps the steps from being drawn out of
    // the very same sequence of numbers.
    std::mt19937_64 rng(seed ^ 0x9E3779B97F4A7C15ull);
    std::discrete_distribution<int> pick(std::begin(kWeights), std::end(kWeights));
    std::vector<Step> steps;
    // Inside braces the order is fixed from left to right: first the act, then its seed. In
    // ordinary call arguments the two draws could come in either order.
    for (std::size_t i = 0; i < count; ++i) steps.push_back({static_cast<Act>(pick(rng)), rng()});
    return steps;
}

// Reads what Describe prints after HIYABO_SIM_REPLAY: store:58731ca7a7312c20 becomes a Store with
// that seed in hex. One word without a colon or with an unknown act refuses the whole list, so a
// mistyped replay does not run as a shorter one. An empty text gives an empty list.
std::optional<std::vector<Step>> ParseSteps(const std::string& text) {
    std::vector<Step> steps;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const std::size_t colon = word.find(':');
        if (colon == std::string::npos) return std::nullopt;
        const std::string name = word.substr(0, colon);
        std::size_t act = 0;
        while (act < std::size(kActNames) && name != kActNames[act]) ++act;
        if (act == std::size(kActNames)) return std::nullopt;
        steps.push_back({static_cast<Act>(act), std::strtoull(word.c_str() + colon + 1, nullptr, 16)});
    }
    return steps;
}

// Ends with the line to paste for a replay. The seeds are printed with all 16 digits, since a
// shortened one would make other choices.
std::string Describe(const std::vector<Step>& steps) {
    std::ostringstream out;
    for (std::size_t i = 0; i < steps.size(); ++i)
        out << "  " << i << ": " << ActName(steps[i].act) << " #" << Hex(steps[i].seed, 16) << "\n";
    out << "  replay: HIYABO_SIM_REPLAY='";
    for (std::size_t i = 0; i < steps.size(); ++i) out << (i ? " " : "") << ActName(steps[i].act) << ":" << Hex(steps[i].seed, 16);
    out << "'\n";
    return out.str();
}

// Leaves out ever smaller pieces and keeps each shorter list that still fails in the same way.
// With a, b, c, d failing through b and d: neither half can go, then a goes, b must stay, c goes,
// d must stay, which leaves b and d.
std::pair<std::vector<Step>, Failure> Shrink(std::uint64_t worldSeed, std::vector<Step> steps, Failure failure,
                                             const Options& options, int maxReplays, double maxSeconds) {
    const auto start = std::chrono::steady_clock::now();
    // Asked between replays only, so one that has begun runs to its end and may pass the limit.
    auto timeLeft = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < maxSeconds;
    };
    // Steps after the failing one never ran and are dropped without a replay.
    steps.resize(std::min(steps.size(), failure.step + 1));
    int replays = 0;
    for (std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2); chunk >= 1; chunk /= 2) {
        for (std::size_t at = 0; at < steps.size() && replays < maxReplays && timeLeft();) {
            std::vector<Step> shorter(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at));
            // The last piece may be shorter than the chunk; the min keeps the iterator within the
            // list.
            shorter.insert(shorter.end(), steps.begin() + static_cast<std::ptrdiff_t>(std::min(steps.size(), at + chunk)),
                           steps.end());
            ++replays;
            // An empty list cannot show the failure in a step, so it is not run and counts as not
            // failing.
            std::optional<Failure> again = shorter.empty() ? std::nullopt : RunSteps(worldSeed, shorter, options);
            // The kind must match, not the text: names and paths may differ in the shorter run,
            // while another kind would be another fault.
            if (again && again->kind == failure.kind) {
                steps = shorter;
                // The failure may now come earlier, so the tail behind it goes as well. `at` stays
                // where it is, since the next piece has moved up to that position.
                steps.resize(std::min(steps.size(), again->step + 1));
                failure = *again;
            } else {
                at += chunk;
            }
        }
        if (chunk == 1) break;
    }
    return {steps, failure};
}

}  // namespace sim
