/*
 * Publishes the tray icon as a StatusNotifierItem on the session bus. `show_icon` exports the
 * dbusmenu and the item object, claims a per-process bus name and watches the watcher's name.
 * Registration with the watcher happens only once both the name is owned and a watcher is present,
 * so whichever of those two callbacks arrives second triggers it, and it is repeated whenever the
 * watcher reappears. All of this state sits in `State`, which every GDBus callback receives as
 * user data; it must outlive the registrations, which `remove_icon` undoes. Property reads are
 * answered from `State` at the moment they are asked, so a change only needs the matching New*
 * signal.
 */
#include "tray/sni/sni_face.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <unistd.h>

#include "agent/base/text.h"
#include "tray/glib/glib_error.h"
#include "tray/glib/status_notifier_host.h"
#include "tray/sni/dbus_menu.h"
#include "tray/sni/dialog_child.h"

namespace corvane {

namespace {

// The `Menu` property points panels at `menu_path`, where `DbusMenu` is exported.
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// Introspection data for the one interface the item object implements; its properties are all
// read-only and answered by `get_property`.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
    // Parsed on first use and kept for the life of the process; the XML holds exactly one
    // interface, hence index 0.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return node->interfaces[0];
}

// An empty `a(iiay)`, used for the pixmap properties that carry no pictures and for the tooltip's
// icon.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

struct SniFace::State {
    FaceSetup setup;
    DialogChild dialogs;
    DbusMenu menu;
    // A `nullptr` context means the default context, the same one `DialogChild` runs its nested
    // loop on, so bus callbacks keep being served while a dialog is open.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Lets an `end_loop` that comes before `run_loop` stop the loop from starting at all.
    bool ended = false;
    GDBusConnection* bus = nullptr;
    // Registration, name-owner and watch ids are zero whenever the matching step is not in effect;
    // `emit` and `remove_icon` test them.
    guint item_registration = 0;
    guint name_owner = 0;
    guint watcher_watch = 0;
    std::string bus_name;
    bool name_owned = false;
    bool watcher_present = false;
    std::string tooltip;
    TrayIconKind picture = TrayIconKind::Normal;

    State(FaceSetup face_setup, std::filesystem::path dialog_program)
        : setup(std::move(face_setup)), dialogs(std::move(dialog_program)), menu(setup.on_pick) {}

    void log(const std::string& line) const {
        if (setup.log) setup.log(line);
    }

    // The picture as pixels too, for a panel that doesn't look in the folder:
    // 32-bit ARGB, most significant byte first.
    GVariant* pixmaps() const {
        // Converts the first picture whose kind matches the current one. For example, the RGBA
        // bytes 10,20,30,255 become 255,10,20,30. The loop stops before an incomplete group of
        // fewer than four bytes, which stays zero. Width and height are both given as
        // `tray_picture_size`. With no pictures, or none of this kind, the result is an empty
        // array.
        if (!setup.pictures) return no_pixmaps();
        for (const auto& source : *setup.pictures) {
            if (source.kind != picture) continue;
            std::vector<std::uint8_t> argb(source.rgba.size());
            for (std::size_t at = 0; at + 3 < source.rgba.size(); at += 4) {
                argb[at] = source.rgba[at + 3];
                argb[at + 1] = source.rgba[at];
                argb[at + 2] = source.rgba[at + 1];
                argb[at + 3] = source.rgba[at + 2];
            }
            // The floating byte array is taken over by the tuple, and the tuple by the outer
            // array.
            GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
            GVariant* one = g_variant_new("(ii@ay)", tray_picture_size, tray_picture_size, bytes);
            return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
        }
        return no_pixmaps();
    }

    void emit(const char* signal, GVariant* parameters = nullptr) {
        // Before `show_icon` succeeds and after `remove_icon`, signals are dropped.
        if (!bus || !item_registration) return;
        // A `nullptr` destination broadcasts the signal to every listener.
        g_dbus_connection_emit_signal(bus, nullptr, item_path, item_interface, signal, parameters, nullptr);
    }

    void register_with_watcher() {
        if (!name_owned || !watcher_present) return;
        // The call is asynchronous and passes the item's bus name; `this` is the reply's user
        // data, so `State` must still exist when `registered` runs.
        g_dbus_connection_call(bus, watcher_name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
                               g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               registered, this);
    }

    static void registered(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        auto* state = static_cast<State*>(data);
        // A refusal is only logged; registration is tried again only when the name is acquired
        // again or a watcher appears again.
        if (!reply) {
            state->log(fmt::format("the panel didn't take the tray icon: {}", take_error_text(error)));
            return;
        }
        g_variant_unref(reply);
        state->log("the tray icon is on the panel");
    }

    static void name_acquired(GDBusConnection*, const gchar*, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->name_owned = true;
        state->register_with_watcher();
    }

    static void name_lost(GDBusConnection*, const gchar* name, gpointer data) {
        auto* state = static_cast<State*>(data);
        // Stays quiet when the name was never held and the bus has already been released.
        if (state->name_owned || state->bus) state->log(fmt::format("the bus name {} is lost", name));
        state->name_owned = false;
    }

    static void watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->watcher_present = true;
        state->register_with_watcher();
    }

    static void watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
        // The next `watcher_appeared` registers again.
        static_cast<State*>(data)->watcher_present = false;
    }

    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                            GDBusMethodInvocation* invocation, gpointer) {
        // The icon is a menu (ItemIsMenu): a click opens it, and scrolling
        // means nothing here.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                  GError** error, gpointer data) {
        const auto* state = static_cast<State*>(data);
        const std::string property = name;
        // Each property is built from `State` at the time it is read; an unknown name gives an
        // InvalidArgs error.
        if (property == "Category") return g_variant_new_string("ApplicationStatus");
        if (property == "Id") return g_variant_new_string("corvane");
        if (property == "Title") return g_variant_new_string(state->tooltip.c_str());
        if (property == "Status") return g_variant_new_string("Active");
        if (property == "WindowId") return g_variant_new_int32(0);
        // Together with `IconThemePath`, this lets a panel load `<name>.png` from `icon_folder`,
        // the file `set_picture` checks for.
        if (property == "IconName") return g_variant_new_string(tray_picture_name(state->picture));
        if (property == "IconThemePath") return g_variant_new_string(state->setup.icon_folder.c_str());
        if (property == "IconPixmap") return state->pixmaps();
        if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
        if (property == "OverlayIconName" || property == "AttentionIconName" || property == "AttentionMovieName") {
            return g_variant_new_string("");
        }
        if (property == "ToolTip") {
            // The tooltip struct is icon name, icon pixmaps, title and description; the text goes
            // in the title and the description stays empty.
            return g_variant_new("(s@a(iiay)ss)", tray_picture_name(state->picture), no_pixmaps(), state->tooltip.c_str(),
                                 "");
        }
        if (property == "ItemIsMenu") return g_variant_new_boolean(TRUE);
        if (property == "Menu") return g_variant_new_object_path(menu_path);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", name);
        return nullptr;
    }

};

SniFace::SniFace(FaceSetup setup, std::filesystem::path dialog_program)
    : KitFace(setup.on_timer),
      state_(std::make_unique<State>(std::move(setup), std::move(dialog_program))) {}

SniFace::~SniFace() {
    // Runs first, while `state_` and its connection are still there to release.
    remove_icon();
    g_main_loop_unref(state_->loop);
}

Status SniFace::show_icon(const MenuModel& model) {
    GError* error = nullptr;
    // The reference taken here is released in `remove_icon`.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return fail_text(fmt::format("there is no session bus: {}", take_error_text(error)));
    // Stored at once so that `remove_icon`, on any failure below, releases the connection.
    state_->bus = bus;
    state_->picture = model.icon;
    state_->tooltip = model.tooltip;
    // The entries are set before export, so the first menu reads already see them.
    state_->menu.replace(model.entries);
    if (auto exported = state_->menu.export_on(bus, menu_path); !exported) {
        remove_icon();
        return exported;
    }
    // No set-property handler, so every property stays read-only; `static` keeps the table alive
    // as long as the registration.
    static const GDBusInterfaceVTable vtable = {State::method_call, State::get_property, nullptr, {}};
    state_->item_registration =
        g_dbus_connection_register_object(bus, item_path, interface_info(), &vtable, state_.get(), nullptr, &error);
    if (!state_->item_registration) {
        remove_icon();
        return fail_text(fmt::format("the tray icon can't be put on the session bus: {}", take_error_text(error)));
    }
    // The name panels know an item by; one per process, as the protocol has it.
    state_->bus_name = fmt::format("org.kde.StatusNotifierItem-{}-1", getpid());
    state_->name_owner = g_bus_own_name_on_connection(bus, state_->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                      State::name_acquired, State::name_lost, state_.get(), nullptr);
    // The watch reports the watcher's current presence at once, through `watcher_appeared` or
    // `watcher_vanished`, and again on each change.
    state_->watcher_watch = g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                           State::watcher_appeared, State::watcher_vanished,
                                                           state_.get(), nullptr);
    // Success means the item is on the bus; whether a panel takes it is known only later, in
    // `registered`.
    return {};
}

void SniFace::update_menu(const std::vector<MenuEntry>& entries) { state_->menu.update(entries); }

void SniFace::replace_menu(const std::vector<MenuEntry>& entries) { state_->menu.replace(entries); }

Status SniFace::set_picture(TrayIconKind kind) {
    // Only valid after `show_icon` succeeded and before `remove_icon`.
    if (!state_->item_registration) return fail_text("there is no tray icon");
    const auto file = state_->setup.icon_folder / (std::string(tray_picture_name(kind)) + ".png");
    // A missing file leaves the current picture as it is.
    if (!std::filesystem::exists(file)) return fail_text(fmt::format("{} is missing", path_text(file)));
    state_->picture = kind;
    // Panels then read `IconName` and `IconPixmap` again.
    state_->emit("NewIcon");
    return {};
}

void SniFace::set_tooltip(const std::string& tooltip) {
    // Both `Title` and `ToolTip` read this string.
    state_->tooltip = tooltip;
    // A panel shows the title where a tray shows a tooltip; some show both.
    state_->emit("NewTitle");
    state_->emit("NewToolTip");
}

void SniFace::remove_icon() {
    // Nothing was set up, or it has already been removed, so a second call does nothing.
    if (!state_->bus) return;
    if (state_->watcher_watch) g_bus_unwatch_name(state_->watcher_watch);
    if (state_->name_owner) g_bus_unown_name(state_->name_owner);
    if (state_->item_registration) g_dbus_connection_unregister_object(state_->bus, state_->item_registration);
    state_->menu.unexport();
    // Flushes so that the unregistration and the release of the name reach the bus before the
    // connection reference is dropped.
    g_dbus_connection_flush_sync(state_->bus, nullptr, nullptr);
    g_object_unref(state_->bus);
    state_->bus = nullptr;
    // Resetting everything lets a later `show_icon` start from scratch and makes `emit` drop
    // signals.
    state_->watcher_watch = state_->name_owner = state_->item_registration = 0;
    state_->name_owned = state_->watcher_present = false;
}

bool SniFace::icon_can_show() { return status_notifier_host_present(); }

Result<DialogAnswer> SniFace::run_dialog(const DialogRequest& request) { return state_->dialogs.run(request); }

void SniFace::end_loop() {
    // Marks the loop as ended, so a `run_loop` after this returns at once; `close` ends an open
    // dialog, so its nested loop returns; then the main loop is told to quit.
    state_->ended = true;
    state_->dialogs.close();
    g_main_loop_quit(state_->loop);
}

void SniFace::run_loop() {
    // Runs until `end_loop` quits the loop.
    if (!state_->ended) g_main_loop_run(state_->loop);
}

bool status_notifier_watcher_runs() {
    // Opens its own reference to the session bus for a single query, released before returning.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // Asks the bus daemon whether anyone owns the watcher name, waiting at most 5000 ms; any
    // failure or timeout counts as no watcher.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", watcher_name), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace corvane
