/*
 * Asks the file manager on the session bus to show a file selected. It falls back to opening the
 * parent folder when there is no bus, or when the call fails or gets no reply within five seconds.
 */
#include "tray/glib/show_in_folder.h"

#include <gio/gio.h>

#include "platform/open_address.h"

namespace corvane {

Status show_in_folder_over_dbus(const std::filesystem::path& file) {
    GError* error = nullptr;
    // Fails for a relative path or any name GLib can't turn into a file URI, returning GLib's
    // message.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
    if (!uri) {
        std::string text = error->message;
        g_error_free(error);
        return fail_text(text);
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = nullptr;
    if (bus) {
        const gchar* uris[] = {uri, nullptr};
        // ShowItems takes the URI list and an empty startup id; its reply only signals success and
        // is otherwise unused.
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                            "org.freedesktop.FileManager1", "ShowItems",
                                            g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                            nullptr, nullptr);
        g_object_unref(bus);
    }
    g_free(uri);
    if (reply) {
        g_variant_unref(reply);
        return {};
    }
    // No file manager that shows items: open the folder instead.
    return platform::open_address(file.parent_path().string());
}

}  // namespace corvane
