/*
 * Runs the settings window program as a child with piped standard input and output. It writes one
 * line per view or raise and reads the child's output line by line on the main loop. Each open
 * makes a shared Session that the async read and the async wait both keep alive through a Hold, so
 * callbacks arriving after close still find valid state. close marks the session closing, closes
 * standard input, cancels pending I/O and schedules a forced exit five seconds later. An end is
 * reported through events only when both output and exit are done, and only if no close or Closed
 * message came first.
 */
#include "tray/glib/process_settings_host.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <optional>

#include "agent/base/overloaded.h"
#include "agent/window/host_lines.h"

namespace corvane {

// One run of the host. Kept alive by the host object and by each pending
// read or wait, so a callback that arrives after close() finds it.
struct ProcessSettingsHost::Session {
    GSubprocess* process = nullptr;
    GOutputStream* input = nullptr;
    GDataInputStream* output = nullptr;
    GCancellable* cancel = g_cancellable_new();
    SettingsHost::Events events;
    bool closing = false;    // asked to end, or it told us how it ended
    bool failed = false;     // it said the window couldn't be made
    std::string failure;
    // Its end is told once both its output is read to the end and it has
    // exited, whichever comes first, so a last line is never lost.
    bool output_done = false;
    std::optional<std::string> exit_text;

    ~Session() {
        g_clear_object(&output);
        g_clear_object(&input);
        g_clear_object(&process);
        g_clear_object(&cancel);
    }
};

namespace {

using Session = ProcessSettingsHost::Session;

// Heap box that carries a shared_ptr through GLib's gpointer user data. Each callback takes it
// back into a unique_ptr, so the reference drops when the callback returns.
struct Hold {
    std::shared_ptr<Session> session;
};

void read_next(const std::shared_ptr<Session>& session);

// Fires at most once: it sets closing itself, and an earlier close or Closed message also stops
// it. failed takes precedence over the exit text, so a Failed line followed by status 1 reports
// failed, not ended.
void tell_end(Session& session) {
    if (session.closing || !session.output_done || !session.exit_text) return;
    session.closing = true;
    if (session.failed) {
        session.events.failed(session.failure);
    } else {
        session.events.ended(*session.exit_text);
    }
}

// Version lines are ignored. Closed sets closing, so later lines are skipped and no end is
// reported. Failed only records its text until tell_end uses it.
void take(Session& session, const HostOutput& output) {
    std::visit(Overloaded{
                   [](const host_output::Version&) {},
                   [&](const host_output::PageMessage& m) { session.events.page_message(m.text); },
                   [&](const host_output::Log& l) { session.events.log(l.line); },
                   [&](const host_output::Closed&) {
                       session.closing = true;
                       session.events.closed();
                   },
                   [&](const host_output::Failed& f) {
                       session.failed = true;
                       session.failure = f.text;
                   },
               },
               output);
}

void line_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Hold> hold(static_cast<Hold*>(data));
    GError* error = nullptr;
    gsize length = 0;
    // A null line means end of stream, a read error, or cancellation by close; each of these
    // counts as output done.
    char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &error);
    if (error) g_error_free(error);
    auto& session = *hold->session;
    if (!line) {
        session.output_done = true;
        tell_end(session);
        return;
    }
    // Lines that arrive after closing are dropped unparsed, but each is still freed below.
    if (!session.closing) {
        auto output = parse_host_output(std::string_view(line, length));
        if (output) {
            take(session, *output);
        } else {
            session.events.log(fmt::format("the settings window said something unreadable: {}", output.error().text));
        }
    }
    g_free(line);
    // Chains the next read only while the session is open, so at most one read is pending at a
    // time.
    if (!hold->session->closing) read_next(hold->session);
}

void read_next(const std::shared_ptr<Session>& session) {
    g_data_input_stream_read_line_async(session->output, G_PRIORITY_DEFAULT, session->cancel, line_read,
                                        new Hold{session});
}

void ended(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Hold> hold(static_cast<Hold*>(data));
    auto* process = G_SUBPROCESS(source);
    GError* error = nullptr;
    g_subprocess_wait_finish(process, result, &error);
    if (error) g_error_free(error);
    auto& session = *hold->session;
    // After close or a Closed message, the exit is not reported, so exit_text stays unset.
    if (session.closing) return;
    // For example, a child killed by SIGKILL gives "ended by signal 9", and exit(1) gives "it
    // ended with status 1".
    session.exit_text = g_subprocess_get_if_signaled(process)
                            ? fmt::format("ended by signal {}", g_subprocess_get_term_sig(process))
                            : fmt::format("it ended with status {}", g_subprocess_get_exit_status(process));
    tell_end(session);
}

}  // namespace

ProcessSettingsHost::ProcessSettingsHost(std::filesystem::path program) : program_(std::move(program)) {}

ProcessSettingsHost::~ProcessSettingsHost() { close(); }

Status ProcessSettingsHost::open(Events events) {
    // A second open ends the first session before starting the next.
    close();
    const std::string program = program_.string();
    const char* argv[] = {program.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(
        argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error);
    if (!process) {
        std::string text = error ? error->message : "it couldn't be started";
        if (error) g_error_free(error);
        return fail_text(std::move(text));
    }
    auto session = std::make_shared<Session>();
    session->process = process;
    // Takes its own reference because the session unrefs input. The data stream wrapping stdout
    // takes its own reference to the pipe.
    session->input = G_OUTPUT_STREAM(g_object_ref(g_subprocess_get_stdin_pipe(process)));
    session->output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
    session->events = std::move(events);
    session_ = session;
    // The read and the wait each get their own Hold, so the session outlives session_ while either
    // is pending.
    read_next(session);
    g_subprocess_wait_async(process, session->cancel, ended, new Hold{session});
    return {};
}

Status ProcessSettingsHost::write_line(const std::string& line) {
    // write_all blocks the main loop until the line is in the pipe. With no session, or one that
    // is closing, it fails at once.
    if (!session_ || session_->closing) return fail_text("the window isn't open");
    GError* error = nullptr;
    // A view is a few kilobytes and the host reads at once; the pipe holds 64 KiB.
    if (!g_output_stream_write_all(session_->input, line.data(), line.size(), nullptr, nullptr, &error)) {
        std::string text = error ? error->message : "the window doesn't take it";
        if (error) g_error_free(error);
        return fail_text(std::move(text));
    }
    return {};
}

Status ProcessSettingsHost::render(const std::string& view_json) { return write_line(host_view_line(view_json)); }

// A raise that can't be written is ignored.
void ProcessSettingsHost::raise() { (void)write_line(host_raise_line()); }

void ProcessSettingsHost::close() {
    if (!session_) return;
    // session_ is emptied first, so open and write_line see no window while the pending callbacks
    // still hold the session.
    auto session = std::move(session_);
    session->closing = true;
    // Its standard input closing ends it; one that doesn't end is ended.
    g_output_stream_close(session->input, nullptr, nullptr);
    g_cancellable_cancel(session->cancel);
    // The timer keeps its own reference to the process, released by g_object_unref when its source
    // is removed.
    GSubprocess* process = G_SUBPROCESS(g_object_ref(session->process));
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, 5, [](gpointer data) -> gboolean {
        auto* process = G_SUBPROCESS(data);
        // A null identifier means GIO has already seen the process exit, so there is nothing left
        // to force.
        if (!g_subprocess_get_identifier(process)) return G_SOURCE_REMOVE;  // reaped already
        g_subprocess_force_exit(process);
        return G_SOURCE_REMOVE;
    }, process, g_object_unref);
}

}  // namespace corvane
