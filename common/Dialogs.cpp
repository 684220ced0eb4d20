// The current dialog seam and the scripted implementation used by tests.
#include "Dialogs.h"

namespace {

// Without a program having installed its seam, nothing is shown and the default button is taken.
class SilentDialogs : public Dialogs {
public:
    int MessageBox(const MessageRequest& request) override {
        return request.buttons == MsgButtons::YesNo ? IDYES : IDOK;
    }
};

SilentDialogs g_silent;
Dialogs* g_current = &g_silent;

}  // namespace

Dialogs& CurrentDialogs() { return *g_current; }

void SetCurrentDialogs(Dialogs* dialogs) { g_current = dialogs ? dialogs : &g_silent; }

int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) {
    return CurrentDialogs().MessageBox(MessageRequest{text, caption, icon, buttons});
}

int ScriptedDialogs::MessageBox(const MessageRequest& request) {
    messages.push_back(request);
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
