// Discarding snacks after asking; every failed delete is reported and the rest go on.
#include "Discard.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/LongWork.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/SafeFile.h"

namespace {

void ReportFailure(const std::string& why) {
    ShowMessage("削除できないファイルがありました。\r\n" + why, kAppTitle, MsgIcon::Exclamation);
}

// Asked live before each shelf delete: the monitor's flag is only as fresh as its last tick. The user
// hears of it once; the monitor's tick then brings its own message and locks the shelf.
bool ShelfTakenByPostPet() {
    if (!PostPetRunning && !IsPostPetRunning()) return false;
    ShowMessage(kDiscardStoppedMessage, kAppTitle, MsgIcon::Exclamation);
    return true;
}

// True while a snack that owns the stored-date file `storedDatePath` is still there (x.pac or x.PAC for x.osd).
bool StoredDateOwned(const std::string& storedDatePath) {
    const std::string snack = storedDatePath.substr(0, storedDatePath.size() - 4) + ".pac";
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(snack, ec)) || !SnackSharingStoredDate(snack).empty();
}

// After a cancel, what was thrown away and what is left.
void ReportIfCancelled(int total, int discarded, int reached) {
    if (reached < total)
        ShowMessage(CancelledMessage(total, discarded, total - reached, "捨てました"), kAppTitle, MsgIcon::Information);
}

}  // namespace

bool DiscardOyatu(const OyatuList& list, const std::string& directory, const std::vector<int>& selectedLines,
                  bool inFridge) {
    const std::vector<int> selected = GetSelectedItems(selectedLines, list.Count);
    if (selected.empty()) {
        ShowMessage(kNoSelectionMessage, kAppTitle);
        return false;
    }
    const std::string question =
        selected.size() == 1
            ? "本当に「" + list.Entries[static_cast<std::size_t>(selected.front())].Title + "」を捨ててもよいですか"
            : "本当にこれら" + std::to_string(selected.size()) + "個のおやつを捨ててもよいですか";
    if (ShowMessage(question, kAppTitle, MsgIcon::None, MsgButtons::YesNo) != IDYES) return false;

    const int total = static_cast<int>(selected.size());
    std::unique_ptr<Progress> progress = BeginOyatuProgress(kDiscardProgressText, total);
    int reached = 0, discarded = 0;
    for (int index : selected) {
        // PostPet may have started while the question was open, or since the last snack.
        if (!inFridge && ShelfTakenByPostPet()) return true;
        const std::string& name = list.Entries[static_cast<std::size_t>(index)].FileName;
        const std::string path = JoinOyatuPath(directory, name);
        ++reached;
        if (std::string why = platform::RemoveFile(path); !why.empty()) {
            ReportFailure(why);
            std::error_code ec;
            // A snack that is still there keeps its stored day.
            if (inFridge && std::filesystem::exists(path, ec)) continue;
        } else {
            ++discarded;
        }
        // A namesake that differs in letter case (x.PAC beside x.pac) still owns the stored-date file.
        if (inFridge && SnackSharingStoredDate(path).empty()) {
            if (std::string why = platform::RemoveFile(StoredDatePath(path), false); !why.empty()) ReportFailure(why);
        }
        if (!progress->Step(reached, name)) break;
    }
    progress->Close();
    ReportIfCancelled(total, discarded, reached);
    return true;
}

bool DiscardAllIn(const std::string& directory, const std::string& headline, bool shelf) {
    const std::string question = headline + "\r\n廃棄されたおやつは元に戻せません\r\n本当によろしいですか";
    if (ShowMessage(question, kAppTitle, MsgIcon::Critical, MsgButtons::YesNo) != IDYES) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Listed first, so that the progress knows how many snacks there are and no deletion disturbs the walk.
    // The snacks are counted and shown, each taking its stored-date file with it; the other files (stored-date
    // files without their snack, anything else) go after them.
    std::vector<std::string> snacks, others;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        const std::string path = it->path().string();
        (HasPacExtension(GetFileName(path)) ? snacks : others).push_back(path);
    }
    const int total = static_cast<int>(snacks.size());
    std::unique_ptr<Progress> progress = BeginOyatuProgress(kDiscardProgressText, total);
    int reached = 0, discarded = 0;
    for (const std::string& snack : snacks) {
        if (shelf && ShelfTakenByPostPet()) return true;
        ++reached;
        if (std::string why = platform::RemoveFile(snack, false); !why.empty()) {
            ReportFailure(why);
        } else {
            ++discarded;
            if (!StoredDateOwned(StoredDatePath(snack))) {
                if (std::string failed = platform::RemoveFile(StoredDatePath(snack), false); !failed.empty())
                    ReportFailure(failed);
            }
        }
        if (!progress->Step(reached, GetFileName(snack))) break;
    }
    progress->Close();
    if (reached < total) {
        ReportIfCancelled(total, discarded, reached);
        return true;
    }
    TurnWhenDue turn(*progress);  // the window is closed, and the main window keeps turning
    for (const std::string& file : others) {
        turn();
        if (shelf && ShelfTakenByPostPet()) return true;
        // A snack that could not be deleted keeps its stored day.
        if (IsStoredDateName(GetFileName(file)) && StoredDateOwned(file)) continue;
        if (std::string why = platform::RemoveFile(file, false); !why.empty()) ReportFailure(why);
    }
    return true;
}
