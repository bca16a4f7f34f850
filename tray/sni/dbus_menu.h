// The tray's menu as a desktop's panel reads it: the com.canonical.dbusmenu
// object on the session bus. Owns the items' ids and properties; a change of
// texts, ticks or enabled states is sent as ItemsPropertiesUpdated (an open
// menu stays open), new entries as a new layout (LayoutUpdated). Lives on the
// thread of the GLib main context it was made on; the bus calls come there.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "agent/app/menu_model.h"
#include "agent/base/result.h"

namespace corvane {

class DbusMenu {
public:
    // on_pick gets the text id of every item clicked.
    explicit DbusMenu(std::function<void(const std::string& id)> on_pick);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    // Puts the object on the bus at path; the entries shown until then are kept.
    Status export_on(GDBusConnection* bus, const char* path);
    void unexport();

    // The entries have the shape of the ones shown: only what changed is sent.
    void update(const std::vector<MenuEntry>& entries);
    void replace(const std::vector<MenuEntry>& entries);

    struct Item {
        int id = 0;
        std::map<std::string, GVariant*> properties;  // owned, floating refs sunk
        std::vector<int> children;
        std::string action;  // the text id clicked, if any
    };

private:
    void build(const std::vector<MenuEntry>& entries, int parent);
    void set_properties(Item& item, const MenuEntry& entry, std::vector<int>* changed);
    void walk_update(const std::vector<MenuEntry>& entries, const Item& parent, std::vector<int>& changed);
    void clear();
    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                  GError**, gpointer);
    GVariant* layout_of(const Item& item, int depth, const std::vector<std::string>& names) const;
    GVariant* properties_of(const Item& item, const std::vector<std::string>& names) const;
    Item* find(int id);
    void emit(const char* signal, GVariant* parameters);

    std::function<void(const std::string&)> on_pick_;
    std::map<int, Item> items_;
    int next_id_ = 1;
    unsigned revision_ = 0;
    GDBusConnection* bus_ = nullptr;
    std::string path_;
    guint registration_ = 0;
};

}  // namespace corvane
