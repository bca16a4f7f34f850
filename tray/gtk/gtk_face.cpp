#include "tray/gtk/gtk_face.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "agent/base/text.h"
#include "platform/open_address.h"

namespace corvane {

namespace {

constexpr const char* id_key = "corvane-id";

const char* picture_name(TrayIconKind kind) {
    switch (kind) {
        case TrayIconKind::Normal: return "corvane-normal";
        case TrayIconKind::Active: return "corvane-active";
        case TrayIconKind::Paused: return "corvane-paused";
        case TrayIconKind::Attention: return "corvane-attention";
    }
    return "corvane-normal";
}

}  // namespace

struct GtkFace::State {
    std::filesystem::path icon_folder;
    std::function<void(const std::string&)> on_pick;
    std::function<void()> on_timer;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    // Each entry's item, in the order of the entries, submenus' items after
    // their own: the order update_menu walks.
    std::vector<GtkWidget*> items;
    std::string tooltip;
    TrayIconKind picture = TrayIconKind::Normal;
    guint timer = 0;
    // While update_menu sets ticks, GTK's toggles aren't the player's picks.
    bool updating = false;

    static void activated(GtkMenuItem* item, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (state->updating) return;
        if (const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), id_key))) state->on_pick(id);
    }

    GtkWidget* build(const std::vector<MenuEntry>& entries) {
        GtkWidget* menu = gtk_menu_new();
        for (const auto& entry : entries) {
            GtkWidget* item = nullptr;
            switch (entry.kind) {
                case MenuEntry::Kind::Separator: item = gtk_separator_menu_item_new(); break;
                case MenuEntry::Kind::Check: item = gtk_check_menu_item_new_with_label(entry.text.c_str()); break;
                default: item = gtk_menu_item_new_with_label(entry.text.c_str()); break;
            }
            items.push_back(item);
            if (entry.action) {
                g_object_set_data_full(G_OBJECT(item), id_key, g_strdup(std::string(menu_action_id(*entry.action)).c_str()),
                                       g_free);
                g_signal_connect(item, "activate", G_CALLBACK(activated), this);
            }
            if (entry.kind == MenuEntry::Kind::Submenu) gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build(entry.entries));
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
            set(item, entry);
            gtk_widget_show(item);
        }
        return menu;
    }

    void set(GtkWidget* item, const MenuEntry& entry) {
        if (entry.kind == MenuEntry::Kind::Separator) return;
        gtk_menu_item_set_label(GTK_MENU_ITEM(item), entry.text.c_str());
        const bool sensitive = entry.kind == MenuEntry::Kind::Check || entry.kind == MenuEntry::Kind::Submenu ||
                               (entry.kind == MenuEntry::Kind::Action && entry.enabled);
        gtk_widget_set_sensitive(item, sensitive);
        if (entry.kind == MenuEntry::Kind::Check) {
            updating = true;
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
            updating = false;
        }
    }

    void update(const std::vector<MenuEntry>& entries, std::size_t& at) {
        for (const auto& entry : entries) {
            if (at >= items.size()) return;
            set(items[at++], entry);
            if (entry.kind == MenuEntry::Kind::Submenu) update(entry.entries, at);
        }
    }

    static gboolean timer_fired(gpointer data) {
        auto* state = static_cast<State*>(data);
        state->timer = 0;
        state->on_timer();
        return G_SOURCE_REMOVE;
    }
};

GtkFace::GtkFace(std::filesystem::path icon_folder, std::function<void(const std::string& id)> on_pick,
                 std::function<void()> on_timer)
    : state_(std::make_unique<State>()) {
    state_->icon_folder = std::move(icon_folder);
    state_->on_pick = std::move(on_pick);
    state_->on_timer = std::move(on_timer);
}

GtkFace::~GtkFace() {
    if (state_->timer) g_source_remove(state_->timer);
    remove_icon();
}

Status GtkFace::show_icon(const MenuModel& model) {
    AppIndicator* indicator = app_indicator_new("corvane", picture_name(model.icon),
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return fail_text("the indicator couldn't be made");
    state_->indicator = indicator;
    app_indicator_set_icon_theme_path(indicator, state_->icon_folder.c_str());
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    state_->picture = model.icon;
    replace_menu(model.entries);
    set_tooltip(model.tooltip);
    return {};
}

void GtkFace::update_menu(const std::vector<MenuEntry>& entries) {
    std::size_t at = 0;
    state_->update(entries, at);
}

void GtkFace::replace_menu(const std::vector<MenuEntry>& entries) {
    if (!state_->indicator) return;
    state_->items.clear();
    GtkWidget* menu = state_->build(entries);
    // The indicator takes the new menu and lets the old one go.
    app_indicator_set_menu(state_->indicator, GTK_MENU(menu));
    state_->menu = menu;
}

Status GtkFace::set_picture(TrayIconKind kind) {
    if (!state_->indicator) return fail_text("there is no tray icon");
    const auto file = state_->icon_folder / (std::string(picture_name(kind)) + ".png");
    if (!std::filesystem::exists(file)) return fail_text(fmt::format("{} is missing", path_text(file)));
    state_->picture = kind;
    app_indicator_set_icon_full(state_->indicator, picture_name(kind), state_->tooltip.c_str());
    return {};
}

void GtkFace::set_tooltip(const std::string& tooltip) {
    state_->tooltip = tooltip;
    if (!state_->indicator) return;
    // A StatusNotifierItem host shows the title where a tray shows a tooltip.
    app_indicator_set_title(state_->indicator, tooltip.c_str());
    app_indicator_set_icon_full(state_->indicator, picture_name(state_->picture), tooltip.c_str());
}

void GtkFace::remove_icon() {
    if (!state_->indicator) return;
    app_indicator_set_status(state_->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(state_->indicator);
    state_->indicator = nullptr;
    state_->items.clear();
    state_->menu = nullptr;
}

bool GtkFace::message_box(const std::string& title, const BoxText& text, const std::optional<Buttons>& buttons) {
    const GtkMessageType type = text.level == BoxText::Level::Error     ? GTK_MESSAGE_ERROR
                                : text.level == BoxText::Level::Warning ? GTK_MESSAGE_WARNING
                                                                        : GTK_MESSAGE_INFO;
    // A question's title leads in bold, as GNOME's boxes put it; a box
    // titled only "Corvane" says its text alone.
    const bool question = title != "Corvane";
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK,
                                               "%s", question ? title.c_str() : text.text.c_str());
    if (question) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    if (buttons) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons->cancel.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons->agree.c_str(), GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return buttons && response == GTK_RESPONSE_ACCEPT;
}

namespace {

// Runs the chooser to its end and lets it go; the path picked, if any.
std::optional<std::filesystem::path> run_chooser(GtkFileChooserNative* chooser) {
    std::optional<std::filesystem::path> picked;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            picked = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(chooser);
    return picked;
}

}  // namespace

std::optional<std::filesystem::path> GtkFace::pick_folder(const std::string& title,
                                                          const std::optional<std::filesystem::path>& start) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), nullptr,
                                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choose", "_Cancel");
    if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
    return run_chooser(chooser);
}

std::optional<std::filesystem::path> GtkFace::pick_save_file(const std::string& title, const std::string& proposed,
                                                             const std::string& filter_name,
                                                             const std::string& extension,
                                                             const std::optional<std::filesystem::path>& start) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposed.c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filter_name.c_str());
    gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    return run_chooser(chooser);
}

std::vector<std::filesystem::path> GtkFace::pick_files(const std::string& title, const std::string& filter_name,
                                                       const std::vector<std::string>& extensions,
                                                       const std::optional<std::filesystem::path>& start) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Choose", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filter_name.c_str());
    for (const auto& extension : extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    std::vector<std::filesystem::path> picked;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
        for (GSList* name = names; name; name = name->next) picked.emplace_back(static_cast<char*>(name->data));
        g_slist_free_full(names, g_free);
    }
    g_object_unref(chooser);
    return picked;
}

Status GtkFace::open(const std::string& address_or_path) { return platform::open_address(address_or_path); }

Status GtkFace::show_in_folder(const std::filesystem::path& file) {
    GError* error = nullptr;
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

void GtkFace::wake_at(std::optional<Instant> when) {
    if (state_->timer) g_source_remove(state_->timer);
    state_->timer = 0;
    if (!when) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*when - std::chrono::steady_clock::now());
    state_->timer = g_timeout_add(static_cast<guint>(std::max<long long>(wait.count(), 0)), State::timer_fired,
                                  state_.get());
}

void GtkFace::end_loop() {
    if (gtk_main_level() > 0) gtk_main_quit();
}

bool show_start_box(const std::string& text, bool error) {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Corvane");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return true;
}

}  // namespace corvane
