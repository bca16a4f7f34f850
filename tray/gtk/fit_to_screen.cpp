/*
 * Installs a process-wide emission hook on GtkWidget's map signal. The hook shrinks any top-level
 * window larger than its monitor's work area and centres it there. A function-local static makes
 * the install happen on the first call only.
 */
#include "tray/gtk/fit_to_screen.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace corvane {

namespace {

gboolean fit_on_map(GSignalInvocationHint*, guint, const GValue* parameters, gpointer) {
    GObject* object = static_cast<GObject*>(g_value_get_object(&parameters[0]));
    // Menus and tooltips are popups that place themselves.
    if (!GTK_IS_WINDOW(object) || gtk_window_get_window_type(GTK_WINDOW(object)) != GTK_WINDOW_TOPLEVEL) return TRUE;
    GtkWindow* window = GTK_WINDOW(object);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* drawn = gtk_widget_get_window(GTK_WIDGET(window));
    // Uses the window's own monitor, else the primary monitor, else the first one. With no monitor
    // at all, the window is left unchanged.
    GdkMonitor* monitor = drawn ? gdk_display_get_monitor_at_window(display, drawn) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return TRUE;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    if (width <= area.width && height <= area.height) return TRUE;
    width = std::min(width, area.width);
    height = std::min(height, area.height);
    gtk_window_resize(window, width, height);
    // Example: a 1096x822 window on a 1280x770 work area at x 0, y 30 becomes 1096x770 and moves
    // to x 92, y 30.
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    return TRUE;  // stays for the windows to come
}

}  // namespace

void fit_windows_to_screen() {
    // The static's initializer runs the hook setup once; later calls only read the flag.
    static const bool hooked = [] {
        // The signal exists once the class does; the class stays for the program's life.
        g_type_class_ref(GTK_TYPE_WIDGET);
        g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, fit_on_map, nullptr, nullptr);
        return true;
    }();
    (void)hooked;
}

}  // namespace corvane
