/*
 * Shows a box or chooser by running the dialog program as a child process, writing the request as
 * JSON to its standard input and reading the answer from its standard output. While the child
 * runs, `run` waits in a nested GLib main loop on the default context, so other sources attached
 * to that context keep being dispatched. `running_` holds the child for exactly that span, which
 * lets `close` force it to exit from a callback the nested loop dispatches and makes a second
 * `run` during that span fail at once. The exit status, any communication error and the parsed
 * output together decide the result.
 */
#include "tray/sni/dialog_child.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "tray/glib/glib_error.h"

namespace corvane {

namespace {

// Carries the outcome of the communication from the callback back to `run`; it lives on `run`'s
// stack, which stays valid because `run` does not return before the loop quits.
struct Exchange {
    GMainLoop* loop = nullptr;
    GBytes* output = nullptr;
    GError* error = nullptr;
};

void communicated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    // Standard error is not piped, so its slot is `nullptr`; on success `output` holds the child's
    // whole standard output (owned by `run`), on failure `error` is set instead.
    g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &exchange->output, nullptr, &exchange->error);
    // Quitting the loop returns control to `run` right after its `g_main_loop_run`.
    g_main_loop_quit(exchange->loop);
}

}  // namespace

DialogChild::DialogChild(std::filesystem::path program) : program_(std::move(program)) {}

Result<DialogAnswer> DialogChild::run(const DialogRequest& request) {
    const std::string name = program_.filename().string();
    // `running_` is only non-null inside the nested loop below, so this is reached when something
    // dispatched by that loop asks for another box.
    if (running_) return fail_text(fmt::format("{} is already showing a box", name));
    // No arguments are passed: everything the program needs arrives on standard input.
    const gchar* argv[] = {program_.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_newv(argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                  G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                           &error);
    if (!child) return fail_text(fmt::format("{} didn't start: {}", name, take_error_text(error)));
    // Set before the loop starts so that `close`, called from a callback during the loop, can
    // reach this child.
    running_ = child;

    const std::string json = dialog_request_json(request);
    GBytes* input = g_bytes_new(json.data(), json.size());
    Exchange exchange;
    GMainContext* context = g_main_context_default();
    exchange.loop = g_main_loop_new(context, FALSE);
    // Writes the whole request, closes the child's standard input, reads its standard output to
    // the end and completes once the child has exited, so the exit status below is known.
    g_subprocess_communicate_async(child, input, nullptr, communicated, &exchange);
    g_main_loop_run(exchange.loop);
    g_main_loop_unref(exchange.loop);
    g_bytes_unref(input);
    // Cleared before the outcome is examined, so a later `close` finds nothing to end.
    running_ = nullptr;

    // Placeholder only; each branch below replaces it.
    Result<DialogAnswer> answer = fail_text("");
    if (exchange.error) {
        answer = fail_text(fmt::format("{} didn't answer: {}", name, take_error_text(exchange.error)));
    } else if (!g_subprocess_get_if_exited(child) || g_subprocess_get_exit_status(child) != 0) {
        answer = fail_text(g_subprocess_get_if_exited(child)
                               ? fmt::format("{} ended with status {}", name, g_subprocess_get_exit_status(child))
                               : fmt::format("{} was ended by a signal", name));
    } else {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(exchange.output, &size));
        // An empty output can give a null data pointer; it becomes an empty view for the parser.
        answer = parse_dialog_answer(std::string_view(data ? data : "", size));
    }
    // `output` stays null when the communication failed.
    if (exchange.output) g_bytes_unref(exchange.output);
    g_object_unref(child);
    return answer;
}

void DialogChild::close() {
    // Forcing the exit makes the communication finish, the nested loop in `run` quits, and that
    // `run` reports that the program was ended by a signal.
    if (running_) g_subprocess_force_exit(running_);
}

}  // namespace corvane
