// The dialog seam: every message box, file dialog and modal window that logic opens goes through here,
// so that tests can script the answers. Logic includes this header only, never a widget header.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class MsgIcon { None, Exclamation, Question, Information, Critical };
enum class MsgButtons { Ok, YesNo, OkCancel };

// Answers travel as the Windows codes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageRequest {
    std::string text;
    std::string caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

// The filled snack information window (hiyabo's OyatuInfoForm): every text already composed by logic.
// Texts use CR LF for their line breaks.
struct OyatuInfoRequest {
    std::string Caption;            // window caption
    std::string FileName;           // OyatuFileLabel
    std::string Title;              // OyatuNameText
    std::string StatusInfo;         // StatusInfoLabel, two lines
    bool StoreDateVisible = false;  // StoreDateCaptionLabel and StoreDateLabel shown (fridge mode)
    std::string StoreDate;          // StoreDateLabel
    std::string NumbersLeft;        // NumbersLeftLabel
    std::string InfoText;           // InfoTextLabel: the caller's message
    std::string PicturePath;        // the icon: bitmap at PictureOffset of this file, drawn magnified
    std::int32_t PictureOffset = 0;
    std::int32_t Magnification = 1;
    bool CentreOnOwner = false;     // true: centred on Owner and owned by it; false: centred on the screen
    void* Owner = nullptr;          // the owning window, opaque to logic (a QWidget* in the programs)
    // Set when more snacks follow in the same intake: the window offers 「以降は表示しない」 and writes
    // here, as it closes, whether the user ticked it. nullptr: no such offer.
    bool* SkipRest = nullptr;
};

// The folder browser's arguments. Results are a folder's full path, or "" when nothing was chosen.
struct FolderRequest {
    std::string Title;
    void* Owner = nullptr;      // the owning window, opaque to logic; nullptr: none (the desktop)
    std::int32_t Root = 0;      // the browse root item; 0: the desktop
    std::int32_t Flags = 0;     // kBrowseFileSystemFolders: only folders of the file system
    std::string InitialFolder;  // the folder shown selected on opening; "" for none
};

inline constexpr std::int32_t kBrowseFileSystemFolders = 1;

// The open and save dialogs' arguments. Results are the chosen file's full path, or "" on cancel.
// Neither dialog adds an extension or asks before overwriting: callers decide both themselves.
enum class FileDialogKind { Open, Save };
struct FileDialogRequest {
    FileDialogKind Kind = FileDialogKind::Open;
    void* Owner = nullptr;             // the owning window, opaque to logic; nullptr: none
    std::string FilterDescription;     // the filter's one entry: its description ...
    std::string FilterPattern;         // ... and its pattern, such as "*.pac"
    std::string InitialDirectory;      // "." is the process's current directory
    std::string Title;                 // never empty: the callers' default titles are filled in
};

// The About window's texts, composed by logic, and the program's icon.
struct AboutRequest {
    std::string Title;        // LabelSoftname: the program's title
    std::string VersionText;  // LabelVersionInfo
    std::string Copyright;    // LabelCopyright
    std::string EMail;        // LabelEMail
    std::string IconName;     // the program's icon files in the program directory ("hiyabo"); "" for the owner's
    void* Owner = nullptr;    // the owning window, opaque to logic; nullptr: none
};

// The snack maker's confirmation window, every text already composed by logic.
struct OyatuMakeConfirmRequest {
    std::string Title;               // OyatuTitle: the title as it will be stored (CR LF line breaks)
    std::string LimitDate;           // LimitDateText
    std::string LimitNumber;         // LimitNumberText
    std::string PicturePath;         // the icon: bitmap at PictureOffset of this file, three times magnified
    std::int32_t PictureOffset = 0;
    void* Owner = nullptr;           // the window it is centred on, opaque to logic
};

// A long piece of work's progress window: what it does, how many of how many, and a Cancel button where
// stopping is safe. The window appears only once the work has run about half a second.
struct ProgressRequest {
    std::string Caption;        // window caption (the program's title)
    std::string Text;           // what the work does, such as "おやつを冷蔵庫にしまっています"
    std::int32_t Total = 0;     // the number of steps (snacks, members); 0: unknown
    bool Cancellable = false;   // a Cancel button is offered
    void* Owner = nullptr;      // the owning window, opaque to logic; nullptr: the active window
};

// One running progress window. Step() reports how many steps are done (and optionally a new text, such
// as the snack at hand), keeps the windows repainting, and returns false once the user asked to cancel;
// the work then stops at its next safe point. The window closes when the object is destroyed.
class Progress {
public:
    Progress() { ++alive_; }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    virtual ~Progress() { --alive_; }
    virtual bool Step(std::int32_t done, const std::string& text = "") = 0;
    // While work runs on a worker beside the window: keeps the windows repainting and the event loop turning
    // without a new step; false once the user asked to cancel.
    virtual bool Turn() { return true; }
    // The work is past its last safe point: from here on it finishes, and Cancel is no longer offered.
    virtual void EndCancel() {}
    // The work is done: the window goes before the command's final message is shown. Later steps show nothing.
    virtual void Close() {}
    // Whether some work shows its progress now (its window may not be up yet): timers that would rearrange
    // what such work reads between its steps wait until it ends.
    static bool AnyAlive() { return alive_ > 0; }

private:
    static inline int alive_ = 0;
};

inline constexpr const char* kOpenFileDialogTitle = "ファイルを開く";
inline constexpr const char* kSaveFileDialogTitle = "ファイルを保存";

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message box centred on the active window; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const MessageRequest& request) = 0;
    // Shows the snack information window modally; returns when the user has pressed OK.
    // Programs without that window keep this default, which shows nothing.
    virtual void ShowOyatuInfoWindow(const OyatuInfoRequest& request) { (void)request; }
    // Shows the folder browser modally; returns the chosen folder or "". Without one, nothing is chosen.
    virtual std::string BrowseForFolder(const FolderRequest& request) {
        (void)request;
        return "";
    }
    // Shows the open or save dialog modally; returns the chosen file's full path or "".
    virtual std::string ChooseFile(const FileDialogRequest& request) {
        (void)request;
        return "";
    }
    // Shows the About window modally; returns when the user has pressed OK.
    virtual void ShowAbout(const AboutRequest& request) { (void)request; }

    // Shows the snack maker's confirmation modally; returns IDYES or IDNO (its close box answers No).
    virtual int ShowOyatuMakeConfirm(const OyatuMakeConfirmRequest& request) {
        (void)request;
        return IDNO;
    }
    // Shows a window that a window opens (a QDialog, opaque to logic) modally; returns once it is hidden.
    virtual void ShowModalWindow(void* window) { (void)window; }
    // Starts a progress window for long work (never null). The default shows nothing and never cancels.
    virtual std::unique_ptr<Progress> BeginProgress(const ProgressRequest& request);
    // Lets the windows repaint and their timers run while work waits on a worker before it has a progress
    // window (a listing before the question): no user input is taken meanwhile. The default does nothing.
    virtual void KeepWindowsTurning() {}
};

// The seam in use: the Qt implementation in the programs, a scripted one in tests.
Dialogs& CurrentDialogs();
void SetCurrentDialogs(Dialogs* dialogs);

// Shortcut for the common case.
int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon = MsgIcon::None,
                MsgButtons buttons = MsgButtons::Ok);

// The folder browser (basBrouseForFolder): the chosen folder's full path, or "" when the user cancelled.
// A failure inside the browser is reported in a message box and also gives "".
std::string proFolderDlg_Open(const std::string& title, void* owner, std::int32_t root, std::int32_t flags,
                              const std::string& initialFolder);

// The open-file dialog (modCmOpen): `filter` is "description NUL pattern" (a final NUL may follow); an empty
// title gives "ファイルを開く". Only an existing file can be chosen. Returns the full path, or "".
std::string ShowOpenFileDialog(void* owner, const std::string& filter, const std::string& initialDirectory,
                               const std::string& title);
// The save-file dialog (modCmSave): as the open dialog, but a name that does not exist yet is accepted;
// an empty title gives "ファイルを保存". No default extension and no overwrite prompt.
std::string ShowSaveFileDialog(void* owner, const std::string& filter, const std::string& initialDirectory,
                               const std::string& title);
// Splits a filter text "description NUL pattern [NUL NUL]" into its request fields.
void SplitFileDialogFilter(const std::string& filter, FileDialogRequest& request);

// Records every request and answers from a queue; an empty queue answers the first button (OK or Yes).
class ScriptedDialogs : public Dialogs {
public:
    std::deque<int> answers;
    std::vector<MessageRequest> messages;
    // Runs while a message box is "open" (after it is recorded, before it answers), if set: a test can act
    // as a user would while a question or a final message waits.
    std::function<void(const MessageRequest&)> whileMessageOpen;
    std::vector<OyatuInfoRequest> infoWindows;
    // Runs while an information window is "open" (before it is recorded as closed), if set.
    std::function<void(const OyatuInfoRequest&)> whileInfoWindowOpen;
    // Folder browser: every request, and the folders chosen in turn; an empty queue cancels ("").
    std::vector<FolderRequest> folderRequests;
    std::deque<std::string> folderAnswers;
    // Open and save dialogs: every request, and the paths chosen in turn; an empty queue cancels ("").
    std::vector<FileDialogRequest> fileRequests;
    std::deque<std::string> fileAnswers;
    // Runs while an open or save dialog is "open", if set.
    std::function<void(const FileDialogRequest&)> whileFileDialogOpen;
    // About windows shown.
    std::vector<AboutRequest> aboutRequests;
    // Maker confirmations: every request, and the answers in turn; an empty queue answers Yes.
    std::vector<OyatuMakeConfirmRequest> confirmRequests;
    std::deque<int> confirmAnswers;
    // Modal windows: each one shown, and what the test does while it is open (type, click, close).
    std::vector<void*> modalWindows;
    std::function<void(void* window)> whileModalWindowOpen;
    // Progress windows: every request, every step reported (in order), and the step count at which the
    // user presses Cancel (Step returns false from then on; -1: never).
    struct ProgressStep {
        std::int32_t done = 0;
        std::int32_t total = 0;
        std::string text;
        bool cancellable = false;  // the window still offered Cancel at this step
    };
    std::vector<ProgressRequest> progressRequests;
    std::vector<ProgressStep> progressSteps;
    // Progress windows open now, and how many were open when each message of `messages` was shown.
    int openProgressWindows = 0;
    std::vector<int> progressOpenAtMessage;
    std::int32_t cancelProgressAtStep = -1;
    std::function<void(const ProgressStep&)> onProgressStep;

    int MessageBox(const MessageRequest& request) override;
    void ShowOyatuInfoWindow(const OyatuInfoRequest& request) override;
    std::string BrowseForFolder(const FolderRequest& request) override;
    std::string ChooseFile(const FileDialogRequest& request) override;
    void ShowAbout(const AboutRequest& request) override;
    int ShowOyatuMakeConfirm(const OyatuMakeConfirmRequest& request) override;
    void ShowModalWindow(void* window) override;
    std::unique_ptr<Progress> BeginProgress(const ProgressRequest& request) override;
};
