// Desktop notifications over libnotify: one open at a time, its action and close signals handed to callbacks.
#include "DesktopNotification.h"

#include <libnotify/notify.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// What one shown notification calls back; lives as long as the notification object holds it.
struct Callbacks {
    std::function<void(const std::string&)> onAction;
    std::function<void()> onClosed;
};

NotifyNotification* g_open = nullptr;

bool Initialised() {
    return notify_is_initted() || notify_init("hiyabo");
}

std::vector<std::string> ServerCapabilities() {
    std::vector<std::string> caps;
    if (!Initialised()) return caps;
    GList* list = notify_get_server_caps();
    for (GList* item = list; item; item = item->next) caps.emplace_back(static_cast<const char*>(item->data));
    g_list_free_full(list, g_free);
    return caps;
}

bool Has(const std::vector<std::string>& caps, const char* cap) {
    return std::find(caps.begin(), caps.end(), cap) != caps.end();
}

Callbacks* CallbacksOf(NotifyNotification* n) {
    return static_cast<Callbacks*>(g_object_get_data(G_OBJECT(n), "hiyabo-callbacks"));
}

void OnAction(NotifyNotification* n, char* action, gpointer) {
    g_object_ref(n);  // the callback may replace or close it
    if (Callbacks* c = CallbacksOf(n); c && c->onAction) c->onAction(action ? action : "");
    // Answered: some servers keep showing it until it is closed.
    if (g_open == n) notify_notification_close(n, nullptr);
    g_object_unref(n);
}

void OnClosed(NotifyNotification* n, gpointer) {
    // The callbacks may show another notification: this one is let go first.
    std::function<void()> closed;
    if (Callbacks* c = CallbacksOf(n)) closed = std::move(c->onClosed);
    if (g_open == n) g_open = nullptr;
    g_object_unref(n);
    if (closed) closed();
}

void DeleteCallbacks(gpointer data) { delete static_cast<Callbacks*>(data); }

}  // namespace

bool NotificationActionsSupported() { return Has(ServerCapabilities(), "actions"); }

void CloseDesktopNotification() {
    NotifyNotification* n = g_open;
    if (!n) return;
    g_open = nullptr;
    g_signal_handlers_disconnect_by_func(n, reinterpret_cast<gpointer>(&OnClosed), nullptr);
    notify_notification_close(n, nullptr);
    g_object_unref(n);
}

bool ShowDesktopNotification(const std::string& summary, const std::string& body, const std::string& icon,
                             const std::vector<NotificationAction>& actions,
                             std::function<void(const std::string& actionId)> onAction,
                             std::function<void()> onClosed) {
    const std::vector<std::string> caps = ServerCapabilities();
    if (caps.empty()) return false;  // no service answers on the session bus
    CloseDesktopNotification();
    std::string shownBody = body;
    if (Has(caps, "body-markup")) {
        gchar* escaped = g_markup_escape_text(body.c_str(), -1);
        shownBody = escaped;
        g_free(escaped);
    }
    NotifyNotification* n = notify_notification_new(summary.c_str(), shownBody.c_str(), icon.c_str());
    notify_notification_set_app_name(n, "ヒヤボ");
    notify_notification_set_hint(n, "desktop-entry", g_variant_new_string("hiyabo"));
    auto* callbacks = new Callbacks{std::move(onAction), std::move(onClosed)};
    g_object_set_data_full(G_OBJECT(n), "hiyabo-callbacks", callbacks, &DeleteCallbacks);
    if (Has(caps, "actions"))
        for (const NotificationAction& a : actions)
            notify_notification_add_action(n, a.Id.c_str(), a.Label.c_str(), &OnAction, nullptr, nullptr);
    g_signal_connect(n, "closed", G_CALLBACK(&OnClosed), nullptr);
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
        g_clear_error(&error);
        g_signal_handlers_disconnect_by_func(n, reinterpret_cast<gpointer>(&OnClosed), nullptr);
        g_object_unref(n);
        return false;
    }
    g_open = n;
    return true;
}

}  // namespace platform
