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
    // Listed first, so that the progress knows how many there are and no deletion disturbs the walk.
    std::vector<std::string> files;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) files.push_back(it->path().string());
    }
    // Snacks first: one that a cut leaves behind keeps its stored-date file.
    std::stable_partition(files.begin(), files.end(),
                          [](const std::string& p) { return !IsStoredDateName(GetFileName(p)); });
    const int total = static_cast<int>(files.size());
    std::unique_ptr<Progress> progress = BeginOyatuProgress(kDiscardProgressText, total);
    int reached = 0, discarded = 0;
    for (const std::string& file : files) {
        if (shelf && ShelfTakenByPostPet()) return true;
        ++reached;
        if (std::string why = platform::RemoveFile(file, false); !why.empty()) ReportFailure(why);
        else ++discarded;
        if (!progress->Step(reached, GetFileName(file))) break;
    }
    progress->Close();
    ReportIfCancelled(total, discarded, reached);
    return true;
}
