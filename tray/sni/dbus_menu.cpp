/*
 * Serves the tray menu as a com.canonical.dbusmenu object on a GDBus connection, keeping items in
 * a map keyed by integer id, with item 0 as the root whose children are the top-level entries.
 * replace drops every item but the root, builds the tree again with fresh ids and announces a new
 * layout revision. update pairs the new entries with the existing items by position and sends only
 * the property sets that changed. Bus calls reach the static method_call and get_property with the
 * DbusMenu as user data, read items_ and answer; clicks go to on_pick_ only after the reply. Each
 * stored GVariant is sunk and owned by its item, and is released on change, clear or destruction.
 */
#include "tray/sni/dbus_menu.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/app/menu_label.h"

namespace corvane {

namespace {

// Used when emitting signals, so it must match the interface name in the introspection XML below.
constexpr const char* interface_name = "com.canonical.dbusmenu";

// Parsed once by interface_info; the methods, signals and properties it lists are what the
// connection dispatches to method_call and get_property.
constexpr const char* introspection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
    <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

// The node is parsed on the first call and kept for the life of the process; interfaces[0] is the
// single interface in the XML.
GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return node->interfaces[0];
}

// "&s" borrows each string from list, so the names are copied into std::string before the caller
// unrefs list.
std::vector<std::string> strings_of(GVariant* list) {
    std::vector<std::string> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const gchar* name = nullptr;
    while (g_variant_iter_next(&iter, "&s", &name)) out.emplace_back(name);
    return out;
}

// An empty list means every property, so callers that ask for no names get each property the item
// has.
bool wanted(const std::vector<std::string>& names, const std::string& name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// Replies with InvalidArgs; callers return right after it, because an invocation takes exactly one
// reply.
void unknown_item(GDBusMethodInvocation* invocation, int id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}

}  // namespace

// The root item 0 exists from the start, so GetLayout on 0 and build's items_[0] always find it;
// its one property is sunk so that the destructor can unref it like any other.
DbusMenu::DbusMenu(std::function<void(const std::string& id)> on_pick) : on_pick_(std::move(on_pick)) {
    items_[0].properties["children-display"] = g_variant_ref_sink(g_variant_new_string("submenu"));
}

// Unregisters first so no bus call arrives while items_ is being torn down, then drops the one
// reference held on every stored property value.
DbusMenu::~DbusMenu() {
    unexport();
    for (auto& [id, item] : items_) {
        for (auto& [name, value] : item.properties) g_variant_unref(value);
    }
}

// this is the user data for both callbacks. On failure the GError is freed and no state changes;
// on success the connection is referenced until unexport.
Status DbusMenu::export_on(GDBusConnection* bus, const char* path) {
    static const GDBusInterfaceVTable vtable = {method_call, get_property, nullptr, {}};
    GError* error = nullptr;
    const guint id = g_dbus_connection_register_object(bus, path, interface_info(), &vtable, this, nullptr, &error);
    if (id == 0) {
        std::string text = fmt::format("the menu can't be put on the session bus: {}", error->message);
        g_error_free(error);
        return fail_text(text);
    }
    bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
    path_ = path;
    registration_ = id;
    return {};
}

// Does nothing when not exported, so the destructor can call it after an explicit unexport.
void DbusMenu::unexport() {
    if (!bus_) return;
    g_dbus_connection_unregister_object(bus_, registration_);
    g_object_unref(bus_);
    bus_ = nullptr;
    registration_ = 0;
}

// Keeps the root and its properties but empties its children; every other item's values are
// unreffed before erasing. next_id_ isn't reset.
void DbusMenu::clear() {
    for (auto it = items_.begin(); it != items_.end();) {
        if (it->first == 0) {
            it->second.children.clear();
            ++it;
            continue;
        }
        for (auto& [name, value] : it->second.properties) g_variant_unref(value);
        it = items_.erase(it);
    }
}

// Builds the complete property set for the entry and replaces the item's set only if something
// differs. For example, a clickable check entry has five properties (visible, label, enabled,
// toggle-type, toggle-state); unticking it changes only toggle-state from 1 to 0, so the whole set
// is swapped and the id reported. Separators carry no label or enabled state.
void DbusMenu::set_properties(Item& item, const MenuEntry& entry, std::vector<int>* changed) {
    std::map<std::string, GVariant*> next;
    next["visible"] = g_variant_new_boolean(TRUE);
    if (entry.kind == MenuEntry::Kind::Separator) {
        next["type"] = g_variant_new_string("separator");
    } else {
        next["label"] = g_variant_new_string(label_as_written(entry.text, gtk_mnemonic).c_str());
        next["enabled"] = g_variant_new_boolean(entry.clickable());
    }
    if (entry.kind == MenuEntry::Kind::Check) {
        next["toggle-type"] = g_variant_new_string("checkmark");
        next["toggle-state"] = g_variant_new_int32(entry.checked ? 1 : 0);
    }
    if (entry.kind == MenuEntry::Kind::Submenu) next["children-display"] = g_variant_new_string("submenu");
    // Sinking makes every new value an owned reference, so it can either be stored or unreffed
    // below.
    for (auto& [name, value] : next) g_variant_ref_sink(value);

    // The size check catches properties the entry no longer has, since the loop only looks up keys
    // present in next.
    bool differs = next.size() != item.properties.size();
    for (const auto& [name, value] : next) {
        const auto kept = item.properties.find(name);
        if (kept == item.properties.end() || !g_variant_equal(kept->second, value)) differs = true;
    }
    // Unchanged items keep their old values and aren't reported, so update can send nothing at
    // all.
    if (!differs) {
        for (auto& [name, value] : next) g_variant_unref(value);
        return;
    }
    for (auto& [name, value] : item.properties) g_variant_unref(value);
    item.properties = std::move(next);
    if (changed) changed->push_back(item.id);
}

// Assigns ids depth-first in pre-order. With next_id_ at 1, entries [A, Sub[B, C], D] get A=1,
// Sub=2, B=3, C=4, D=5, and the next replace starts at 6.
void DbusMenu::build(const std::vector<MenuEntry>& entries, int parent) {
    for (const auto& entry : entries) {
        const int id = next_id_++;
        Item& item = items_[id];
        item.id = id;
        if (entry.action) item.action = std::string(menu_action_id(*entry.action));
        set_properties(item, entry, nullptr);
        items_[parent].children.push_back(id);
        if (entry.kind == MenuEntry::Kind::Submenu) build(entry.entries, id);
    }
}

void DbusMenu::replace(const std::vector<MenuEntry>& entries) {
    clear();
    // Ids aren't reused: a click on an item of the old menu finds nothing.
    build(entries, 0);
    // Only a replace advances the revision; LayoutUpdated with parent 0 tells the panel to fetch
    // the whole tree again.
    ++revision_;
    emit("LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

// Pairs entries and child items by position up to the shorter list; extra entries or items are
// ignored, so a change of shape needs replace. References into the std::map stay valid while
// properties change.
void DbusMenu::walk_update(const std::vector<MenuEntry>& entries, const Item& parent, std::vector<int>& changed) {
    const std::size_t count = std::min(entries.size(), parent.children.size());
    for (std::size_t at = 0; at < count; ++at) {
        Item& item = items_.at(parent.children[at]);
        set_properties(item, entries[at], &changed);
        if (entries[at].kind == MenuEntry::Kind::Submenu) walk_update(entries[at].entries, item, changed);
    }
}

// Sends every property of each changed item; the nullptr builder gives an empty removed-properties
// list. Nothing is emitted when no item changed.
void DbusMenu::update(const std::vector<MenuEntry>& entries) {
    std::vector<int> changed;
    walk_update(entries, items_.at(0), changed);
    if (changed.empty()) return;
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    for (int id : changed) g_variant_builder_add_value(&updated, properties_of(items_.at(id), {}));
    emit("ItemsPropertiesUpdated", g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr));
}

// Returns nullptr for ids never assigned or erased by clear, which the bus methods turn into
// errors or skip.
DbusMenu::Item* DbusMenu::find(int id) {
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : &found->second;
}

// The floating parameters are sunk and unreffed here, so they are freed even when the menu isn't
// exported and the signal is dropped.
void DbusMenu::emit(const char* signal, GVariant* parameters) {
    g_variant_ref_sink(parameters);
    if (bus_) g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), interface_name, signal, parameters, nullptr);
    g_variant_unref(parameters);
}

// Returns a floating (id, properties) tuple for the caller's builder to take.
GVariant* DbusMenu::properties_of(const Item& item, const std::vector<std::string>& names) const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, value] : item.properties) {
        if (wanted(names, name)) g_variant_builder_add(&properties, "{sv}", name.c_str(), value);
    }
    return g_variant_new("(ia{sv})", item.id, &properties);
}

// A negative depth means the whole subtree; 0 gives the item with an empty child list; a positive
// depth drops by one per level. From the root, depth 1 gives the top-level items, each with no
// children listed.
GVariant* DbusMenu::layout_of(const Item& item, int depth, const std::vector<std::string>& names) const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, value] : item.properties) {
        if (wanted(names, name)) g_variant_builder_add(&properties, "{sv}", name.c_str(), value);
    }
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0) {
        for (int child : item.children) {
            g_variant_builder_add(&children, "v", layout_of(items_.at(child), depth < 0 ? depth : depth - 1, names));
        }
    }
    return g_variant_new("(ia{sv}av)", item.id, &properties, &children);
}

// Every reply is given before any pick is handled; each error path returns straight after its one
// reply.
void DbusMenu::method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* menu = static_cast<DbusMenu*>(data);
    const std::string name = method;
    if (name == "GetLayout") {
        gint32 parent = 0;
        gint32 depth = -1;
        GVariant* wanted_names = nullptr;
        // "@as" yields a new reference, released once the names are copied.
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &wanted_names);
        const auto names = strings_of(wanted_names);
        g_variant_unref(wanted_names);
        const Item* item = menu->find(parent);
        if (!item) return unknown_item(invocation, parent);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u@(ia{sv}av))", menu->revision_,
                                                            menu->layout_of(*item, depth, names)));
    } else if (name == "GetGroupProperties") {
        GVariant* ids = nullptr;
        GVariant* wanted_names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &wanted_names);
        const auto names = strings_of(wanted_names);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        gsize count = 0;
        // An empty id list returns every item, the root included; ids that aren't found are left
        // out rather than rejected.
        const auto* asked = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
        if (count == 0) {
            for (const auto& [id, item] : menu->items_) g_variant_builder_add_value(&out, menu->properties_of(item, names));
        }
        for (gsize at = 0; at < count; ++at) {
            if (const Item* item = menu->find(asked[at])) g_variant_builder_add_value(&out, menu->properties_of(*item, names));
        }
        g_variant_unref(ids);
        g_variant_unref(wanted_names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* property = nullptr;
        // The borrowed property name stays valid while parameters lives, which covers this call.
        g_variant_get(parameters, "(i&s)", &id, &property);
        const Item* item = menu->find(id);
        if (!item) return unknown_item(invocation, id);
        const auto found = item->properties.find(property);
        if (found == item->properties.end()) {
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                         "menu item %d has no property %s", id, property);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", found->second));
    } else if (name == "Event" || name == "EventGroup") {
        // Each click is handled after the answer, so a box it opens doesn't
        // hold the panel's call.
        std::vector<std::pair<int, std::string>> events;
        GVariantIter iter;
        // An unknown id fails the whole Event call; EventGroup reports unknown ids in idErrors and
        // still handles the known ones.
        if (name == "Event") {
            gint32 id = 0;
            const gchar* event = nullptr;
            g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
            if (!menu->find(id)) return unknown_item(invocation, id);
            events.emplace_back(id, event);
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            GVariant* list = g_variant_get_child_value(parameters, 0);
            g_variant_iter_init(&iter, list);
            GVariantBuilder errors;
            g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
            gint32 id = 0;
            const gchar* event = nullptr;
            while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, nullptr, nullptr)) {
                if (menu->find(id)) {
                    events.emplace_back(id, event);
                } else {
                    g_variant_builder_add(&errors, "i", id);
                }
            }
            g_variant_unref(list);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        }
        // Ids are looked up again rather than reusing a pointer from validation, so an item gone
        // by now is skipped. Only "clicked" events on items built with an action reach on_pick_.
        for (const auto& [id, event] : events) {
            const Item* item = menu->find(id);
            if (event == "clicked" && item && !item->action.empty()) menu->on_pick_(item->action);
        }
    } else if (name == "AboutToShow") {
        gint32 id = 0;
        g_variant_get(parameters, "(i)", &id);
        if (!menu->find(id)) return unknown_item(invocation, id);
        // The menu is always up to date: nothing to fetch before it opens.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
        // Answers with two empty lists without checking the ids, matching AboutToShow's answer
        // that nothing needs fetching.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, sizeof(gint32)),
                                                                        g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, sizeof(gint32))));
    } else {
        // Any name the introspection doesn't list gets UnknownMethod.
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                              method);
    }
}

// Every property is constant, so the item's state isn't read and no error is set.
GVariant* DbusMenu::get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                 GError**, gpointer) {
    const std::string property = name;
    if (property == "Version") return g_variant_new_uint32(3);
    if (property == "TextDirection") return g_variant_new_string("ltr");
    if (property == "Status") return g_variant_new_string("normal");
    return g_variant_new_strv(nullptr, 0);  // IconThemePath: the item's own is used
}

}  // namespace corvane
