/*
 * show_gtk_dialog first hooks window fitting, then dispatches on the request's kind. It shows
 * either a message box or one of three GtkFileChooserNative choosers, each run modally to its end
 * and released before returning. Only the answer field for that kind is filled: agreed for
 * messages, path for folder and save, paths for files. A cancelled or closed dialog gives false,
 * no path, or an empty list.
 */
#include "tray/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include "tray/gtk/fit_to_screen.h"

namespace corvane {

namespace {

bool message_box(const DialogRequest& request) {
    const BoxText& text = request.text;
    const GtkMessageType type = text.level == BoxText::Level::Error     ? GTK_MESSAGE_ERROR
                                : text.level == BoxText::Level::Warning ? GTK_MESSAGE_WARNING
                                                                        : GTK_MESSAGE_INFO;
    // Two buttons only when both labels are given; either one alone gives a plain OK box.
    const bool buttons = request.agree && request.cancel;
    // A question's title leads in bold, as GNOME's boxes put it; a box
    // titled only "Corvane" says its text alone.
    const bool question = request.title != "Corvane";
    // The text is passed through "%s" so percent signs in it aren't read as format codes.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK,
                                               "%s", question ? request.title.c_str() : text.text.c_str());
    if (question) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    if (buttons) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel->c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.agree->c_str(), GTK_RESPONSE_ACCEPT);
        // Enter agrees. Escape or closing the box gives another response, and so false.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // A plain OK box returns false even when OK is pressed.
    return buttons && response == GTK_RESPONSE_ACCEPT;
}

// Runs the chooser to its end and lets it go; the path picked, if any.
std::optional<std::filesystem::path> run_chooser(GtkFileChooserNative* chooser) {
    std::optional<std::filesystem::path> picked;
    // Only an accepted choice with a local filename counts; a pick with no local filename gives
    // null, and so no path.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            picked = std::filesystem::path(name);
            g_free(name);
        }
    }
    // Native choosers are plain GObjects, not widgets, so unref releases this one.
    g_object_unref(chooser);
    return picked;
}

std::optional<std::filesystem::path> pick_folder(const DialogRequest& request) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choose", "_Cancel");
    if (request.start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.start->c_str());
    return run_chooser(chooser);
}

std::optional<std::filesystem::path> pick_save_file(const DialogRequest& request) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(request.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    // GTK asks before replacing an existing file, so an accepted path can name a file that is
    // already there.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (request.start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.start->c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), request.proposed.c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    // One pattern built from the bare extension, so "json" makes "*.json". Since it is the
    // chooser's only filter, other files are not listed.
    gtk_file_filter_add_pattern(filter, ("*." + request.extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    return run_chooser(chooser);
}

std::vector<std::filesystem::path> pick_files(const DialogRequest& request) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(request.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Choose", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    if (request.start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.start->c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    // Each extension adds a pattern to the one filter, so png and jpg match "*.png" or "*.jpg".
    for (const auto& extension : request.extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    std::vector<std::filesystem::path> picked;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
        // Copies each filename into a path before the list and its strings are freed.
        for (GSList* name = names; name; name = name->next) picked.emplace_back(static_cast<char*>(name->data));
        g_slist_free_full(names, g_free);
    }
    g_object_unref(chooser);
    return picked;
}

}  // namespace

DialogAnswer show_gtk_dialog(const DialogRequest& request) {
    // Installed before any window maps, so even the first chooser shown is fitted.
    fit_windows_to_screen();
    DialogAnswer answer;
    switch (request.kind) {
        case DialogRequest::Kind::Message: answer.agreed = message_box(request); break;
        case DialogRequest::Kind::Folder: answer.path = pick_folder(request); break;
        case DialogRequest::Kind::SaveFile: answer.path = pick_save_file(request); break;
        case DialogRequest::Kind::Files: answer.paths = pick_files(request); break;
    }
    return answer;
}

}  // namespace corvane
