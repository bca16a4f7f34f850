/*
 * Posts each task to GLib's default main context as a one-shot idle source. The task is heap-owned
 * until GLib's destroy notify deletes it after it runs.
 */
#include "tray/glib/glib_ui_thread.h"

#include <glib.h>

namespace corvane {

namespace {

gboolean run_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void GlibUiThread::post(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

}  // namespace corvane
