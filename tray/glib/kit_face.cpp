/*
 * Implements KitFace's toolkit-independent parts. Each box or chooser call fills a DialogRequest,
 * hands it to run_dialog and unwraps the field that its kind of answer carries. Opening an address
 * and showing a file in its folder pass straight to platform helpers. wake_at keeps at most one
 * GLib timeout, whose id timer_ is cleared when it fires or is replaced, so on_timer_ runs at most
 * once per wake_at, on the main loop.
 */
#include <glib.h>

#include <algorithm>
#include <chrono>

#include "platform/open_address.h"
#include "tray/face_kit.h"
#include "tray/glib/show_in_folder.h"

namespace corvane {

KitFace::KitFace(std::function<void()> on_timer) : on_timer_(std::move(on_timer)) {}

// Removes a pending timeout, since timer_fired would otherwise be called with a pointer to a
// destroyed face.
KitFace::~KitFace() {
    if (timer_) g_source_remove(timer_);
}

Result<bool> KitFace::message_box(const std::string& title, const BoxText& text,
                                  const std::optional<Buttons>& buttons) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Message;
    request.title = title;
    request.text = text;
    if (buttons) {
        request.agree = buttons->agree;
        request.cancel = buttons->cancel;
    }
    auto answer = run_dialog(request);
    if (!answer) return fail(answer.error());
    // A plain box has nothing to agree to.
    return buttons && answer->agreed;
}

Result<std::optional<std::filesystem::path>> KitFace::pick_folder(const std::string& title,
                                                                  const std::optional<std::filesystem::path>& start) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Folder;
    request.title = title;
    request.start = start;
    auto answer = run_dialog(request);
    if (!answer) return fail(answer.error());
    return answer->path;
}

Result<std::vector<std::filesystem::path>> KitFace::pick_files(const std::string& title, const std::string& filter_name,
                                                               const std::vector<std::string>& extensions,
                                                               const std::optional<std::filesystem::path>& start) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Files;
    request.title = title;
    request.start = start;
    request.filter_name = filter_name;
    request.extensions = extensions;
    auto answer = run_dialog(request);
    if (!answer) return fail(answer.error());
    return answer->paths;
}

Result<std::optional<std::filesystem::path>> KitFace::pick_save_file(
    const std::string& title, const std::string& proposed, const std::string& filter_name, const std::string& extension,
    const std::optional<std::filesystem::path>& start) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::SaveFile;
    request.title = title;
    request.start = start;
    request.proposed = proposed;
    request.filter_name = filter_name;
    request.extension = extension;
    auto answer = run_dialog(request);
    if (!answer) return fail(answer.error());
    return answer->path;
}

Status KitFace::open(const std::string& address_or_path) { return platform::open_address(address_or_path); }

Status KitFace::show_in_folder(const std::filesystem::path& file) { return show_in_folder_over_dbus(file); }

// Drops any pending timeout first; a call with no time leaves no timer at all.
void KitFace::wake_at(std::optional<Instant> when) {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    if (!when) return;
    // Rounded up so the timer never fires before the given time, and a time already past waits
    // zero. For example, 2.3 ms ahead waits 3 ms, and 5 ms ago gives -5, which is clamped to 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*when - std::chrono::steady_clock::now());
    timer_ = g_timeout_add(static_cast<guint>(std::max<long long>(wait.count(), 0)), timer_fired, this);
}

// Zeroes timer_ before calling on_timer_. A wake_at made inside the callback then sets a fresh
// timer instead of removing the source that is firing. G_SOURCE_REMOVE ends this one.
int KitFace::timer_fired(void* face) {
    auto* self = static_cast<KitFace*>(face);
    self->timer_ = 0;
    self->on_timer_();
    return G_SOURCE_REMOVE;
}

}  // namespace corvane
