// corvane-settings-window: the settings window in a program of its own, so
// that the tray never loads WebKitGTK and is back to its idle size as soon as
// the window closes. A GtkWindow holding a WebKitWebView on an ephemeral web
// context; the private scheme "corvane" serves only the built-in page; the
// page may go nowhere else and open no window; its messages come through the
// script message handler "ipc". The tray talks to it over standard input and
// output, one JSON line each way (agent/window/host_lines.h); standard input
// closing (the tray closed the window, quit or died) ends it.
//
//   corvane-settings-window --version   prints the WebKitGTK version line and ends
//   corvane-settings-window             runs the window
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/base/overloaded.h"
#include "agent/window/host_lines.h"
#include "agent/window/message.h"
#include "agent/window/page_files.h"
#include "tray/gtk/fit_to_screen.h"

namespace corvane {
namespace {

// The first script of every page: the one way the page reaches the host.
constexpr const char* ipc_script =
    "Object.defineProperty(window, 'ipc', {value: Object.freeze({postMessage: function (text) {"
    " window.webkit.messageHandlers.ipc.postMessage(String(text)); }}), writable: false, configurable: false});";

// Shared by every callback as user data; it lives on `run`'s stack for as long as `gtk_main` runs.
struct Host {
    int channel = -1;  // the tray's end of standard output; fd 1 goes to standard error
    // Whether `Probe` lines from the tray are run at all; fixed at start-up in `run`.
    bool probes = false;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string line;  // standard input read so far
};

// Writes the whole line, retrying after short writes and EINTR. A failed or zero write ends the
// program with status 0, since nothing further could reach the tray.
void tell(const Host& host, const HostOutput& output) {
    const std::string line = host_output_line(output);
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = write(host.channel, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::exit(0);  // the tray is gone
        written += static_cast<std::size_t>(n);
    }
}

// Answers every request on the private scheme from `answer_page_request`; a missing method counts
// as GET and a missing path as empty.
void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const PageAnswer answer = answer_page_request(method ? method : "GET", path ? path : "");
    GInputStream* body = g_memory_input_stream_new_from_data(answer.body.data(), static_cast<gssize>(answer.body.size()),
                                                             nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        const std::string name_text(name);
        const std::string value_text(value);
        soup_message_headers_append(headers, name_text.c_str(), value_text.c_str());
        // Content-Type goes both into the header list and into the response's own content type.
        if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(response, value_text.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

void refuse(const Host& host, const char* uri) {
    tell(host, host_output::Log{fmt::format("the settings window can't go to {}: blocked", shortened_url(uri ? uri : ""))});
}

// Returning TRUE marks every decision as taken here. Responses are always allowed. A navigation is
// allowed only when its URI is a settings page, and any other kind of decision, such as a
// new-window action, is refused even when it points at a settings page.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    const auto& host = *static_cast<Host*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(
        webkit_navigation_policy_decision_get_navigation_action(navigation));
    const char* uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_settings_page(uri)) {
        webkit_policy_decision_use(decision);
    } else {
        refuse(host, uri);
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// window.open and target=_blank that got past the policy: no new view.
GtkWidget* create_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    // Returning `nullptr` means no new view is created.
    refuse(*static_cast<Host*>(data), webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return nullptr;
}

// A value that is not a string gives an empty body. `check_page_message` receives the current page
// URI along with the body; a valid message is forwarded to the tray as JSON, and anything else is
// sent as the log text it returns.
void page_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& host = *static_cast<Host*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    std::string body;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        body = text;
        g_free(text);
    }
    const char* page = webkit_web_view_get_uri(host.view);
    const PageMessage checked = check_page_message(page ? page : "", body);
    if (const auto* message = std::get_if<Message>(&checked)) {
        tell(host, host_output::PageMessage{message_json(*message)});
    } else {
        tell(host, host_output::Log{std::get<std::string>(checked)});
    }
}

void script_done(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    // The script's value is not used.
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    if (error) {
        // Errors are logged only for view scripts, the only ones called with the host as `data`;
        // probe errors are dropped.
        if (data) tell(*static_cast<Host*>(data), host_output::Log{fmt::format("can't send the settings window its view: {}", error->message)});
        g_error_free(error);
    }
}

void run_script(Host& host, const std::string& script, bool is_view) {
    // Passing `&host` only for view scripts is what `script_done` uses to tell the two apart.
    webkit_web_view_evaluate_javascript(host.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, script_done, is_view ? &host : nullptr);
}

void take_line(Host& host, const std::string& text) {
    // A line that does not parse is logged and skipped, and later lines are still taken.
    auto input = parse_host_input(text);
    if (!input) {
        tell(host, host_output::Log{fmt::format("the settings window ignored a line from the tray: {}", input.error().text)});
        return;
    }
    std::visit(Overloaded{
                   [&](const host_input::View& view) {
                       // The title is changed only when it differs from the current one.
                       if (gtk_window_get_title(GTK_WINDOW(host.window)) != view.title) {
                           gtk_window_set_title(GTK_WINDOW(host.window), view.title.c_str());
                       }
                       // The view is JSON, which is a script expression as it stands.
                       run_script(host, fmt::format("window.corvaneRender && window.corvaneRender({});", view.json), true);
                   },
                   [&](const host_input::Raise&) { gtk_window_present(GTK_WINDOW(host.window)); },
                   [&](const host_input::Probe& probe) {
                       // Probe scripts run only when probes were enabled at start-up; otherwise
                       // they are dropped silently.
                       if (host.probes) run_script(host, probe.script, false);
                   },
               },
               *input);
}

gboolean tray_input(GIOChannel*, GIOCondition, gpointer data) {
    auto& host = *static_cast<Host*>(data);
    char buffer[65536];
    // Reads up to 64 KiB of whatever is available.
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return G_SOURCE_CONTINUE;
    // End of file or a read error means the tray closed the window or went away: the program ends
    // and the watch is removed.
    if (got <= 0) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    host.line.append(buffer, static_cast<std::size_t>(got));
    // Takes every complete line in order and keeps the rest for the next read. For example, `a\nb`
    // takes `a` and keeps `b`.
    for (std::size_t end; (end = host.line.find('\n')) != std::string::npos;) {
        const std::string text = host.line.substr(0, end);
        host.line.erase(0, end + 1);
        take_line(host, text);
    }
    return G_SOURCE_CONTINUE;
}

gboolean closing(GtkWidget*, GdkEvent*, gpointer data) {
    // Tells the tray the window closed and ends the program; returning TRUE stops GTK from
    // destroying the window by itself.
    tell(*static_cast<Host*>(data), host_output::Closed{});
    gtk_main_quit();
    return TRUE;
}

std::string web_view_version() {
    // Formatted as major.minor.micro of the WebKitGTK the program runs with.
    return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
}

int run(int argc, char** argv) {
    Host host;
    // Standard output is the tray's channel; whatever else a library prints goes to standard error.
    // Not inherited by the web processes, so the tray sees the end of it when this program ends.
    host.channel = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    // From here on, fd 1 is standard error, so stray library output never mixes with the tray's
    // lines.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // `--version` answers before GTK starts, so it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        tell(host, host_output::Version{web_view_version()});
        return 0;
    }
    const char* probes = std::getenv("CORVANE_SETTINGS_WINDOW_PROBES");
    // Probes need both the build to allow them and the variable to be exactly "1".
    host.probes = CORVANE_TEST_PROBES_ALLOWED && probes && std::strcmp(probes, "1") == 0;
    if (!gtk_init_check(nullptr, nullptr)) {
        tell(host, host_output::Failed{"there is no display to show it on"});
        return 1;
    }
    // The version line is the tray's first sign that the window started.
    tell(host, host_output::Version{web_view_version()});

    // An ephemeral context keeps no data on disk, and the document-viewer cache model keeps
    // caching to a minimum.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "corvane", serve, nullptr, nullptr);
    // The private scheme is registered as secure, so its pages count as a secure context.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "corvane");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const char* const allow[] = {"corvane://localhost/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(ipc_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // The signal detail `ipc` matches the handler name registered next.
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(page_message), &host);
    webkit_user_content_manager_register_script_message_handler(content, "ipc");

    host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(host.view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    // Hardware acceleration is always off.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(host.view, "decide-policy", G_CALLBACK(decide_policy), &host);
    g_signal_connect(host.view, "create", G_CALLBACK(create_view), &host);

    fit_windows_to_screen();
    host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(host.window), "Corvane");
    gtk_window_set_default_size(GTK_WINDOW(host.window), 520, 680);
    gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
    // Closing the window goes through `closing`, which reports to the tray before ending.
    g_signal_connect(host.window, "delete-event", G_CALLBACK(closing), &host);

    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    // Input, hang-up and error all land in `tray_input`, where a hang-up or error reads as end of
    // file and ends the program.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), tray_input, &host);
    // The watch keeps its own reference to the channel.
    g_io_channel_unref(input);

    webkit_web_view_load_uri(host.view, std::string(page_start_url).c_str());
    gtk_widget_show_all(host.window);
    gtk_window_present(GTK_WINDOW(host.window));
    // Runs until `closing` or `tray_input` quits it; either way the program then exits with status
    // 0.
    gtk_main();
    return 0;
}

}  // namespace
}  // namespace corvane

// `main` only hands its arguments to `run`.
int main(int argc, char** argv) { return corvane::run(argc, argv); }
