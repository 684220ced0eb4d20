// The current dialog seam and the scripted implementation used by tests.
#include "Dialogs.h"

#include <exception>
#include <new>

namespace {

// Without a program having installed its seam, nothing is shown and the default button is taken.
class SilentDialogs : public Dialogs {
public:
    int MessageBox(const MessageRequest& request) override {
        return request.buttons == MsgButtons::YesNo ? IDYES : IDOK;
    }
};

// Declared before g_current, which takes its address, so a dialog call finds a working seam even
// before main has installed one.
SilentDialogs g_silent;
Dialogs* g_current = &g_silent;

}  // namespace

Dialogs& CurrentDialogs() { return *g_current; }

// Only the pointer is kept, so the caller still owns the object and must keep it alive while it is
// installed. Null puts the silent seam back, which is why CurrentDialogs can dereference without a
// check.
void SetCurrentDialogs(Dialogs* dialogs) { g_current = dialogs ? dialogs : &g_silent; }

int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) {
    return CurrentDialogs().MessageBox(MessageRequest{text, caption, icon, buttons});
}

std::string proFolderDlg_Open(const std::string& title, void* owner, std::int32_t root, std::int32_t flags,
                              const std::string& initialFolder) {
    // A failing browser must not take the program down: the user is told the error, and nothing is chosen.
    int number = 51;
    // Number 51 and this text stand for an exception of unknown type; the handlers below replace
    // one or both.
    std::string errorText = "Internal error";
    try {
        return CurrentDialogs().BrowseForFolder(FolderRequest{title, owner, root, flags, initialFolder});
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first to give number 7
        // instead of 51 with what().
        number = 7;
        errorText = "Out of memory";
    } catch (const std::exception& e) {
        errorText = e.what();
    } catch (...) {
    }
    // The report goes through the same seam but outside the try, so an exception thrown by the
    // message box itself reaches the caller.
    ShowMessage("Error No. " + std::to_string(number) + "\r\n" + errorText,
                "Error In [basFolderDlg]proFolderDlg_Open", MsgIcon::Critical);
    return "";
}

// The filter must be built with its NULs inside the string; a plain C literal would end at the
// first one. For "Snacks NUL *.pac NUL", nul is 6 and end is 12, so the pattern is the 5
// characters from position 7. Without any NUL the whole text is the description and the pattern is
// empty.
void SplitFileDialogFilter(const std::string& filter, FileDialogRequest& request) {
    std::size_t nul = filter.find('\0');
    request.FilterDescription = filter.substr(0, nul);
    request.FilterPattern.clear();
    if (nul != std::string::npos) {
        std::size_t end = filter.find('\0', nul + 1);
        // With no closing NUL, end is npos, which substr takes as "up to the end of the text".
        request.FilterPattern = filter.substr(nul + 1, end == std::string::npos ? end : end - nul - 1);
    }
}

namespace {

std::string ShowFileDialog(FileDialogKind kind, void* owner, const std::string& filter,
                           const std::string& initialDirectory, const std::string& title) {
    FileDialogRequest request;
    request.Kind = kind;
    request.Owner = owner;
    SplitFileDialogFilter(filter, request);
    request.InitialDirectory = initialDirectory;
    request.Title = !title.empty() ? title
                    : kind == FileDialogKind::Open ? kOpenFileDialogTitle
                                                   : kSaveFileDialogTitle;
    // A failing dialog counts as a cancelled one: callers take "" as nothing chosen.
    try {
        return CurrentDialogs().ChooseFile(request);
    } catch (...) {
        return "";
    }
}

}  // namespace

std::string ShowOpenFileDialog(void* owner, const std::string& filter, const std::string& initialDirectory,
                               const std::string& title) {
    return ShowFileDialog(FileDialogKind::Open, owner, filter, initialDirectory, title);
}

std::string ShowSaveFileDialog(void* owner, const std::string& filter, const std::string& initialDirectory,
                               const std::string& title) {
    return ShowFileDialog(FileDialogKind::Save, owner, filter, initialDirectory, title);
}

int ScriptedDialogs::MessageBox(const MessageRequest& request) {
    messages.push_back(request);
    // Pushed once per message, so index i here belongs to messages[i].
    progressOpenAtMessage.push_back(openProgressWindows);
    // Runs before the queue is looked at, so the hook can still push the answer to this very
    // message.
    if (whileMessageOpen) whileMessageOpen(request);
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    return request.buttons == MsgButtons::YesNo ? IDYES : IDOK;
}

void ScriptedDialogs::ShowOyatuInfoWindow(const OyatuInfoRequest& request) {
    infoWindows.push_back(request);
    if (whileInfoWindowOpen) whileInfoWindowOpen(request);
}

std::string ScriptedDialogs::BrowseForFolder(const FolderRequest& request) {
    folderRequests.push_back(request);
    if (folderAnswers.empty()) return "";
    std::string folder = folderAnswers.front();
    folderAnswers.pop_front();
    return folder;
}

std::string ScriptedDialogs::ChooseFile(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    if (whileFileDialogOpen) whileFileDialogOpen(request);
    if (fileAnswers.empty()) return "";
    std::string path = fileAnswers.front();
    fileAnswers.pop_front();
    return path;
}

void ScriptedDialogs::ShowAbout(const AboutRequest& request) { aboutRequests.push_back(request); }
int ScriptedDialogs::ShowOyatuMakeConfirm(const OyatuMakeConfirmRequest& request) {
    confirmRequests.push_back(request);
    // An unscripted confirmation goes ahead here, while the base class default answers IDNO.
    if (confirmAnswers.empty()) return IDYES;
    int a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
}

void ScriptedDialogs::ShowModalWindow(void* window) {
    modalWindows.push_back(window);
    if (whileModalWindowOpen) whileModalWindowOpen(window);
}

namespace {

// Progress without a window: nothing shown, never cancelled.
class SilentProgress : public Progress {
public:
    bool Step(std::int32_t, const std::string&) override { return true; }
};

// Records each step in its ScriptedDialogs and cancels once the scripted step count is reached.
class ScriptedProgress : public Progress {
public:
    ScriptedProgress(ScriptedDialogs& owner, const ProgressRequest& request)
        : owner_(owner), total_(request.Total), cancellable_(request.Cancellable) {
        ++owner_.openProgressWindows;
    }
    ~ScriptedProgress() override { Close(); }
    void Close() override {
        // The flag makes Close count once: an explicit Close followed by the destructor lowers the
        // counter by one, not two.
        if (open_) --owner_.openProgressWindows;
        open_ = false;
    }
    bool Step(std::int32_t done, const std::string& text) override {
        ScriptedDialogs::ProgressStep step{done, total_, text, cancellable_};
        owner_.progressSteps.push_back(step);
        // Called before the limit is read, so a hook that sets cancelProgressAtStep can cancel
        // this same step.
        if (owner_.onProgressStep) owner_.onProgressStep(step);
        // The count is of steps recorded by all progress windows of this ScriptedDialogs, not
        // `done`. With cancelProgressAtStep at 3, the first two steps return true and the third
        // and later ones false.
        std::int32_t count = static_cast<std::int32_t>(owner_.progressSteps.size());
        return owner_.cancelProgressAtStep < 0 || count < owner_.cancelProgressAtStep;
    }

    // Not a step: cancelled once an earlier step was.
    bool Turn() override {
        const auto count = static_cast<std::int32_t>(owner_.progressSteps.size());
        return owner_.cancelProgressAtStep < 0 || count < owner_.cancelProgressAtStep;
    }

    // Changes only the flag that later steps record; their results still follow the scripted
    // count.
    void EndCancel() override { cancellable_ = false; }

private:
    // A reference used up to the destructor, so the ScriptedDialogs must outlive each progress
    // object it hands out.
    ScriptedDialogs& owner_;
    std::int32_t total_;
    bool cancellable_;
    bool open_ = true;
};

}  // namespace

std::unique_ptr<Progress> Dialogs::BeginProgress(const ProgressRequest& request) {
    (void)request;
    return std::make_unique<SilentProgress>();
}

std::unique_ptr<Progress> ScriptedDialogs::BeginProgress(const ProgressRequest& request) {
    progressRequests.push_back(request);
    return std::make_unique<ScriptedProgress>(*this, request);
}
