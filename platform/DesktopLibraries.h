// GIO (with GObject) and libnotify, loaded at their first use rather than at every start: they are a
// dozen libraries that only a file association, a launch or a reminder needs, and loading them cost each
// start a millisecond before its window. GLib itself is loaded with Qt and is linked as usual.
#pragma once

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <libnotify/notify.h>

namespace platform {

struct GioFunctions {
    decltype(&g_object_ref) object_ref;
    decltype(&g_object_unref) object_unref;
    decltype(&g_object_get_data) object_get_data;
    decltype(&g_object_set_data_full) object_set_data_full;
    decltype(&g_signal_connect_data) signal_connect_data;
    decltype(&g_signal_handlers_disconnect_matched) signal_handlers_disconnect_matched;
    decltype(&g_app_info_get_default_for_type) app_info_get_default_for_type;
    decltype(&g_app_info_get_id) app_info_get_id;
    decltype(&g_app_info_get_executable) app_info_get_executable;
    decltype(&g_app_info_set_as_default_for_type) app_info_set_as_default_for_type;
    decltype(&g_app_info_reset_type_associations) app_info_reset_type_associations;
    decltype(&g_app_info_launch) app_info_launch;
    decltype(&g_desktop_app_info_new) desktop_app_info_new;
    decltype(&g_file_new_for_path) file_new_for_path;
};

struct NotifyFunctions {
    decltype(&notify_is_initted) is_initted;
    decltype(&notify_init) init;
    decltype(&notify_get_server_caps) get_server_caps;
    decltype(&notify_notification_new) notification_new;
    decltype(&notify_notification_set_app_name) notification_set_app_name;
    decltype(&notify_notification_set_hint) notification_set_hint;
    decltype(&notify_notification_add_action) notification_add_action;
    decltype(&notify_notification_show) notification_show;
    decltype(&notify_notification_close) notification_close;
};

// GIO's functions, loaded once (from any thread); nullptr when the system's GIO cannot be loaded.
const GioFunctions* Gio();

// libnotify's, with GIO's; nullptr when either cannot be loaded.
const NotifyFunctions* Notify();

}  // namespace platform
