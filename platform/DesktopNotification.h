// A notification on the desktop through the freedesktop notification service (libnotify), with actions where
// the service offers them. Its signals arrive through the GLib main context, which Qt's event loop runs.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct NotificationAction {
    std::string Id;     // handed to the action callback
    std::string Label;  // the button's text
};

// Shows one notification at a time: a new one replaces the one still open. `summary` and `body` are plain
// text (escaped where the service reads markup). The actions are offered only when the service supports them
// (NotificationActionsSupported); `icon` is an icon name or an image file's path; `onAction` gets the id of the one the user chose, and `onClosed` runs once
// the notification is gone, however it went (after an action too). Returns false, calling neither, when no
// service took the notification.
bool ShowDesktopNotification(const std::string& summary, const std::string& body, const std::string& icon,
                             const std::vector<NotificationAction>& actions,
                             std::function<void(const std::string& actionId)> onAction,
                             std::function<void()> onClosed);

// True when a notification service answers and lists "actions" among its capabilities.
bool NotificationActionsSupported();

// Closes the notification still open, if any, without calling its callbacks.
void CloseDesktopNotification();

}  // namespace platform
