// The dialog seam's Qt implementation, installed by each window program at start.
#pragma once

#include "common/Dialogs.h"

class QWidget;

// The window that a new dialog, message or progress window is to be owned by, so that it stacks above
// every window already waiting for the user: the topmost modal window when one is open, else `preferred`,
// else the active window, else the program's visible main window.
QWidget* TopmostWindow(QWidget* preferred = nullptr);

class QtDialogs : public Dialogs {
public:
    int MessageBox(const MessageRequest& request) override;
    std::string BrowseForFolder(const FolderRequest& request) override;
    std::string ChooseFile(const FileDialogRequest& request) override;
    void ShowAbout(const AboutRequest& request) override;
    void ShowModalWindow(void* window) override;
    std::unique_ptr<Progress> BeginProgress(const ProgressRequest& request) override;
    void KeepWindowsTurning() override;
};
