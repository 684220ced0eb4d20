// The dialog seam's Qt implementation, installed by each window program at start.
#pragma once

#include "common/Dialogs.h"

class QtDialogs : public Dialogs {
public:
    int MessageBox(const MessageRequest& request) override;
    std::string BrowseForFolder(const FolderRequest& request) override;
    std::string ChooseFile(const FileDialogRequest& request) override;
    void ShowAbout(const AboutRequest& request) override;
    void ShowModalWindow(void* window) override;
    std::unique_ptr<Progress> BeginProgress(const ProgressRequest& request) override;
};
