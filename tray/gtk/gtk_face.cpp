#include "tray/gtk/gtk_face.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "agent/app/menu_label.h"
#include "agent/base/text.h"
#include "tray/glib/status_notifier_host.h"
#include "tray/gtk/gtk_dialogs.h"
#include "tray/gtk/x_tray.h"

namespace corvane {

namespace {

constexpr const char* id_key = "corvane-id";

}  // namespace

struct GtkFace::State {
    std::filesystem::path icon_folder;
    std::function<void(const std::string&)> on_pick;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    // Each entry's item, in the order of the entries, submenus' items after
    // their own: the order update_menu walks.
    std::vector<GtkWidget*> items;
    std::string tooltip;
    TrayIconKind picture = TrayIconKind::Normal;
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
                case MenuEntry::Kind::Check: item = gtk_check_menu_item_new(); break;
                default: item = gtk_menu_item_new(); break;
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
        // Written with its underscores doubled and read with mnemonics on,
        // the same label shows as written in GTK's own menu (the X tray) and
        // in the dbusmenu copy AppIndicator gives a panel, which reads "_"
        // as a mnemonic there too.
        gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), TRUE);
        gtk_menu_item_set_label(GTK_MENU_ITEM(item), label_as_written(entry.text, gtk_mnemonic).c_str());
        gtk_widget_set_sensitive(item, entry.clickable());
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
};

GtkFace::GtkFace(FaceSetup setup) : KitFace(setup.on_timer), state_(std::make_unique<State>()) {
    state_->icon_folder = std::move(setup.icon_folder);
    state_->on_pick = std::move(setup.on_pick);
}

GtkFace::~GtkFace() {
    remove_icon();
}

Status GtkFace::show_icon(const MenuModel& model) {
    AppIndicator* indicator = app_indicator_new("corvane", tray_picture_name(model.icon),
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
    const auto file = state_->icon_folder / (std::string(tray_picture_name(kind)) + ".png");
    if (!std::filesystem::exists(file)) return fail_text(fmt::format("{} is missing", path_text(file)));
    state_->picture = kind;
    app_indicator_set_icon_full(state_->indicator, tray_picture_name(kind), state_->tooltip.c_str());
    return {};
}

void GtkFace::set_tooltip(const std::string& tooltip) {
    state_->tooltip = tooltip;
    if (!state_->indicator) return;
    // A StatusNotifierItem host shows the title where a tray shows a tooltip.
    app_indicator_set_title(state_->indicator, tooltip.c_str());
    app_indicator_set_icon_full(state_->indicator, tray_picture_name(state_->picture), tooltip.c_str());
}

void GtkFace::remove_icon() {
    if (!state_->indicator) return;
    app_indicator_set_status(state_->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(state_->indicator);
    state_->indicator = nullptr;
    state_->items.clear();
    state_->menu = nullptr;
}

bool GtkFace::icon_can_show() {
    // AppIndicator puts the icon on a panel's StatusNotifierItem host where
    // one runs, and otherwise in the X tray.
    return status_notifier_host_present() || x_tray_present();
}

Result<DialogAnswer> GtkFace::run_dialog(const DialogRequest& request) { return show_gtk_dialog(request); }

void GtkFace::end_loop() {
    ended_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkFace::run_loop() {
    if (!ended_) gtk_main();
}

}  // namespace corvane
