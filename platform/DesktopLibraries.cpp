// Gio() and Notify(): the system's libraries by their sonames, each function looked up by name.
#include "DesktopLibraries.h"

#include <dlfcn.h>

namespace platform {
namespace {

// Looks `name` up into `slot`; false when the library or the function is missing.
template <typename Slot>
bool Bind(void* library, const char* name, Slot& slot) {
    slot = library ? reinterpret_cast<Slot>(::dlsym(library, name)) : nullptr;
    return slot != nullptr;
}

// The loaded handles stay for the rest of the run, as a linked library's would.
struct LoadedGio {
    GioFunctions f{};
    bool bound = false;
    LoadedGio() {
        // GObject comes with GIO: a handle's lookups also search the libraries it depends on.
        void* g = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        bound = Bind(g, "g_object_ref", f.object_ref) && Bind(g, "g_object_unref", f.object_unref) &&
                Bind(g, "g_object_get_data", f.object_get_data) &&
                Bind(g, "g_object_set_data_full", f.object_set_data_full) &&
                Bind(g, "g_signal_connect_data", f.signal_connect_data) &&
                Bind(g, "g_signal_handlers_disconnect_matched", f.signal_handlers_disconnect_matched) &&
                Bind(g, "g_app_info_get_default_for_type", f.app_info_get_default_for_type) &&
                Bind(g, "g_app_info_get_id", f.app_info_get_id) &&
                Bind(g, "g_app_info_get_executable", f.app_info_get_executable) &&
                Bind(g, "g_app_info_set_as_default_for_type", f.app_info_set_as_default_for_type) &&
                Bind(g, "g_app_info_reset_type_associations", f.app_info_reset_type_associations) &&
                Bind(g, "g_app_info_launch", f.app_info_launch) &&
                Bind(g, "g_desktop_app_info_new", f.desktop_app_info_new) &&
                Bind(g, "g_file_new_for_path", f.file_new_for_path);
    }
};

struct LoadedNotify {
    NotifyFunctions f{};
    bool bound = false;
    LoadedNotify() {
        void* n = ::dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
        bound = Bind(n, "notify_is_initted", f.is_initted) && Bind(n, "notify_init", f.init) &&
                Bind(n, "notify_get_server_caps", f.get_server_caps) &&
                Bind(n, "notify_notification_new", f.notification_new) &&
                Bind(n, "notify_notification_set_app_name", f.notification_set_app_name) &&
                Bind(n, "notify_notification_set_hint", f.notification_set_hint) &&
                Bind(n, "notify_notification_add_action", f.notification_add_action) &&
                Bind(n, "notify_notification_show", f.notification_show) &&
                Bind(n, "notify_notification_close", f.notification_close);
    }
};

}  // namespace

const GioFunctions* Gio() {
    static const LoadedGio loaded;
    return loaded.bound ? &loaded.f : nullptr;
}

const NotifyFunctions* Notify() {
    if (!Gio()) return nullptr;
    static const LoadedNotify loaded;
    return loaded.bound ? &loaded.f : nullptr;
}

}  // namespace platform
