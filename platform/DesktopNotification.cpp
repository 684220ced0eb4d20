// Desktop notifications over libnotify (loaded at the first one): one open at a time, its action and close
// signals handed to callbacks.
#include "DesktopNotification.h"

#include "DesktopLibraries.h"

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

// libnotify's functions once it has been initialised; nullptr when it cannot be loaded or initialised.
const NotifyFunctions* Initialised() {
    const NotifyFunctions* notify = Notify();
    return notify && (notify->is_initted() || notify->init("hiyabo")) ? notify : nullptr;
}

std::vector<std::string> ServerCapabilities() {
    std::vector<std::string> caps;
    const NotifyFunctions* notify = Initialised();
    if (!notify) return caps;
    GList* list = notify->get_server_caps();
    for (GList* item = list; item; item = item->next) caps.emplace_back(static_cast<const char*>(item->data));
    g_list_free_full(list, g_free);
    return caps;
}

bool Has(const std::vector<std::string>& caps, const char* cap) {
    return std::find(caps.begin(), caps.end(), cap) != caps.end();
}

GObject* ObjectOf(NotifyNotification* n) { return reinterpret_cast<GObject*>(n); }

Callbacks* CallbacksOf(NotifyNotification* n) {
    return static_cast<Callbacks*>(Gio()->object_get_data(ObjectOf(n), "hiyabo-callbacks"));
}

// Takes the handler `function` of this file off `n`.
void Disconnect(NotifyNotification* n, void (*function)(NotifyNotification*, gpointer)) {
    Gio()->signal_handlers_disconnect_matched(n, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA),
                                              0, 0, nullptr, reinterpret_cast<gpointer>(function), nullptr);
}

void OnAction(NotifyNotification* n, char* action, gpointer) {
    Gio()->object_ref(n);  // the callback may replace or close it
    if (Callbacks* c = CallbacksOf(n); c && c->onAction) c->onAction(action ? action : "");
    // Answered: some servers keep showing it until it is closed.
    if (g_open == n) Notify()->notification_close(n, nullptr);
    Gio()->object_unref(n);
}

void OnClosed(NotifyNotification* n, gpointer) {
    // The callbacks may show another notification: this one is let go first.
    std::function<void()> closed;
    if (Callbacks* c = CallbacksOf(n)) closed = std::move(c->onClosed);
    if (g_open == n) g_open = nullptr;
    Gio()->object_unref(n);
    if (closed) closed();
}

void DeleteCallbacks(gpointer data) { delete static_cast<Callbacks*>(data); }

}  // namespace

bool NotificationActionsSupported() { return Has(ServerCapabilities(), "actions"); }

void CloseDesktopNotification() {
    NotifyNotification* n = g_open;
    if (!n) return;  // none is open: libnotify was loaded by the one that is
    g_open = nullptr;
    Disconnect(n, &OnClosed);
    Notify()->notification_close(n, nullptr);
    Gio()->object_unref(n);
}

bool ShowDesktopNotification(const std::string& summary, const std::string& body, const std::string& icon,
                             const std::vector<NotificationAction>& actions,
                             std::function<void(const std::string& actionId)> onAction,
                             std::function<void()> onClosed) {
    const std::vector<std::string> caps = ServerCapabilities();
    if (caps.empty()) return false;  // no service answers on the session bus, or no libnotify
    const NotifyFunctions* notify = Notify();
    const GioFunctions* gio = Gio();
    CloseDesktopNotification();
    std::string shownBody = body;
    if (Has(caps, "body-markup")) {
        gchar* escaped = g_markup_escape_text(body.c_str(), -1);
        shownBody = escaped;
        g_free(escaped);
    }
    NotifyNotification* n = notify->notification_new(summary.c_str(), shownBody.c_str(), icon.c_str());
    notify->notification_set_app_name(n, "ヒヤボ");
    notify->notification_set_hint(n, "desktop-entry", g_variant_new_string("hiyabo"));
    auto* callbacks = new Callbacks{std::move(onAction), std::move(onClosed)};
    gio->object_set_data_full(ObjectOf(n), "hiyabo-callbacks", callbacks, &DeleteCallbacks);
    if (Has(caps, "actions"))
        for (const NotificationAction& a : actions)
            notify->notification_add_action(n, a.Id.c_str(), a.Label.c_str(), &OnAction, nullptr, nullptr);
    gio->signal_connect_data(n, "closed", G_CALLBACK(&OnClosed), nullptr, nullptr, static_cast<GConnectFlags>(0));
    GError* error = nullptr;
    if (!notify->notification_show(n, &error)) {
        g_clear_error(&error);
        Disconnect(n, &OnClosed);
        gio->object_unref(n);
        return false;
    }
    g_open = n;
    return true;
}

}  // namespace platform
