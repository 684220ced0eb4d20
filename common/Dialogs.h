// The dialog seam: every message box, file dialog and modal window that logic opens goes through here,
// so that tests can script the answers. Logic includes this header only, never a widget header.
#pragma once

#include <deque>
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

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message box centred on the active window; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const MessageRequest& request) = 0;
};

// The seam in use: the Qt implementation in the programs, a scripted one in tests.
Dialogs& CurrentDialogs();
void SetCurrentDialogs(Dialogs* dialogs);

// Shortcut for the common case.
int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon = MsgIcon::None,
                MsgButtons buttons = MsgButtons::Ok);

// Records every request and answers from a queue; an empty queue answers the first button (OK or Yes).
class ScriptedDialogs : public Dialogs {
public:
    std::deque<int> answers;
    std::vector<MessageRequest> messages;

    int MessageBox(const MessageRequest& request) override;
};
