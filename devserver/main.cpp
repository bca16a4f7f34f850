// corvane-devserver: the development API server, run from a shell or a script.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "agent/base/text.h"
#include "agent/process/log_line.h"
#include "devserver/dev_server.h"
#include "platform/console_control.h"
#include "platform/files.h"

namespace {

// "HOST:PORT", "[V6]:PORT" or ":PORT".
bool split_listen(const std::string& text, std::string& host, int& port) {
    // rfind takes the last colon, so "[::1]:8080" splits into "[::1]" and "8080", and the brackets
    // are stripped next.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    // ":4748" leaves an empty host, which becomes the loopback address.
    if (host.empty()) host = "127.0.0.1";
    try {
        size_t used = 0;
        // stoi throws on an empty or non-numeric port, or one too large for int, and the catch
        // below turns that into false.
        port = std::stoi(text.substr(colon + 1), &used);
        // used must cover the whole port text, so "4748x" is refused; port 0 passes.
        return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvane;
    using namespace corvane::devserver;

    CLI::App app{"corvane-devserver: the Corvane API server for development, demos and tests."};
    std::string listen = "127.0.0.1:4748";
    std::string data;
    DevServerOptions options;
    std::string public_address;
    // The options' own defaults seed these ints, so the help shows them; they are turned back into
    // durations after parsing.
    int lifetime_s = static_cast<int>(options.code_lifetime.count());
    int interval_s = static_cast<int>(options.poll_interval.count());
    app.add_option("--listen", listen, "Address to listen on, HOST:PORT (port 0 picks a free one)")
        ->capture_default_str();
    app.add_option("--data", data, "Folder for the server's state (default: a temporary folder, removed at exit)");
    app.add_flag("--auto-approve", options.auto_approve, "Approve every sign-in code at once");
    app.add_option("--public-address", public_address, "Base address used in the links the server hands out");
    app.add_option("--display-name", options.display_name, "The account that approved codes sign in as")
        ->capture_default_str();
    app.add_option("--season-start", options.season_start, "The season start the account check reports")
        ->capture_default_str();
    app.add_option("--code-lifetime", lifetime_s, "Seconds a sign-in code lasts")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--poll-interval", interval_s, "Seconds agents wait between polls of a code")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    int finish_after_s = static_cast<int>(options.finish_after.count());
    app.add_option("--finish-after", finish_after_s,
                   "Seconds without a new piece after which the log processor closes a file")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--character-uploads-per-hour", options.character_uploads_per_hour,
                   "Character data uploads an account may make in an hour")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    std::string updates, tls_certificate, tls_key;
    app.add_option("--updates", updates,
                   "Serve updates from this folder: /latest/update.json is its update.json, /releases/NAME its file "
                   "NAME (scripts/release/release.sh writes such a folder)")
        ->check(CLI::ExistingDirectory);
    auto* certificate_option = app.add_option("--tls-cert", tls_certificate, "Speak HTTPS with this PEM certificate")
                                   ->check(CLI::ExistingFile);
    auto* key_option =
        app.add_option("--tls-key", tls_key, "The PEM key of the --tls-cert certificate")->check(CLI::ExistingFile);
    // Each TLS option requires the other, so a certificate is never given without its key.
    certificate_option->needs(key_option);
    key_option->needs(certificate_option);
    app.footer(
        "Control API for tests and scripts (never expose this server beyond your machine):\n"
        "  GET  /dev/codes                              the sign-in codes\n"
        "  POST /dev/codes/CODE/approve|deny|expire     answer a code ({\"display_name\": ...} to pick the account)\n"
        "  POST /dev/tokens/revoke|expire               {\"token\": ...} or {\"all\": true}\n"
        "  POST /dev/sessions/ID/end                    end an upload session\n"
        "  POST /dev/faults                             {\"path\", \"method\", \"count\", \"status\", \"body\",\n"
        "                                                \"retry_after\", \"delay_ms\", \"drop\"}\n"
        "  GET  /dev/faults                             the faults still waiting\n"
        "  DELETE /dev/faults                           clear the faults (delayed requests go on)\n"
        "  GET  /dev/character-data                     what was stored\n"
        "  GET  /dev/character-data/USER/FILE           one account file's bytes\n"
        "  GET  /dev/processor/sessions                 the log processor's sessions and their files\n"
        "  GET  /dev/processor/sessions/ID              one session's files\n"
        "  GET  /dev/processor/sessions/ID/files/NAME   a file's bytes, exactly as stored\n"
        "  POST /dev/processor/sessions/ID/files/NAME/finish   close a file, as after the quiet time\n"
        "\n"
        "The log processor answers at ADDRESS/processor (the sessions' processor_url); its files are kept in\n"
        "sessions/ID/NAME inside the data folder. Session pages: ADDRESS/dashboard.");
    // Returns from main on --help or on a parse error.
    CLI11_PARSE(app, argc, argv);

    // A malformed --listen exits with status 2, the same kind of usage failure as a bad option.
    if (!split_listen(listen, options.host, options.port)) {
        std::cerr << fmt::format("corvane-devserver: --listen wants HOST:PORT, not {}\n", listen);
        return 2;
    }
    options.code_lifetime = std::chrono::seconds(lifetime_s);
    options.poll_interval = std::chrono::seconds(interval_s);
    options.finish_after = std::chrono::seconds(finish_after_s);
    if (!public_address.empty()) options.public_address = public_address;
    if (!updates.empty()) options.updates_folder = utf8_path(updates);
    if (!tls_certificate.empty()) {
        options.tls_certificate = utf8_path(tls_certificate);
        options.tls_key = utf8_path(tls_key);
    }

    bool temporary = false;
    // Without --data, a fresh uniquely named folder is made in the temp directory, and temporary
    // marks it for removal.
    if (data.empty()) {
        auto made = platform::create_unique_folder(std::filesystem::temp_directory_path(), "corvane-devserver");
        if (!made) {
            std::cerr << "corvane-devserver: can't make a temporary data folder: " << made.error().text << "\n";
            return 1;
        }
        data = path_text(*made);
        temporary = true;
    }
    options.data_folder = utf8_path(data);
    // The mutex sits behind a shared_ptr that the log lambda holds, so every copy of options.log
    // shares one lock, and lines from the server's threads never interleave on stderr.
    auto log_mutex = std::make_shared<std::mutex>();
    options.log = [log_mutex](const std::string& line) {
        std::lock_guard lock(*log_mutex);
        std::cerr << format_log_line(std::chrono::system_clock::now(), line) << std::flush;
    };

    // Before the server's threads start, so that only the listener gets the signals.
    std::unique_ptr<DevServer>* running = nullptr;
    std::mutex running_mutex;
    // The handler ignores which end request arrived and asks the running server to stop.
    auto listening = platform::listen_for_end_requests([&](int) {
        std::lock_guard lock(running_mutex);
        if (running && *running) (*running)->stop();
    });
    // Not being able to catch Ctrl-C is reported but not fatal.
    if (!listening) std::cerr << "corvane-devserver: can't listen for Ctrl-C: " << listening.error().text << "\n";

    auto server = DevServer::start(options);
    if (!server) {
        std::cerr << "corvane-devserver: " << server.error().text << "\n";
        // A failed start still removes a temporary data folder it created.
        if (temporary) std::filesystem::remove_all(options.data_folder);
        return 1;
    }
    {
        std::lock_guard lock(running_mutex);
        // Only from here on can Ctrl-C reach the server.
        running = &server.value();
    }
    // Scripts can read the listening address from this first line on standard output.
    std::cout << fmt::format("corvane-devserver listening on {} (data in {}{}){}\n", (*server)->address(), data,
                             temporary ? ", removed at exit" : "", options.auto_approve ? ", approving every code" : "")
              << std::flush;
    if (options.auto_approve) {
        // The page to watch, before anything is uploaded: every sign-in goes to
        // this account. On the log's stream: the first address on standard
        // output stays the server's own, the only one there.
        auto page = (*server)->default_account_live_page();
        std::cerr << "corvane-devserver: "
                  << (page ? fmt::format("live session page of {}: {}", options.display_name, *page)
                           : page.error().text)
                  << "\n"
                  << std::flush;
    }
    (*server)->wait();
    {
        std::lock_guard lock(running_mutex);
        // Cleared under the lock before the server is destroyed, so a late Ctrl-C can't call stop
        // on freed memory.
        running = nullptr;
    }
    // The server is destroyed before its temporary folder is removed.
    server.value().reset();
    if (temporary) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing at shutdown.
        std::filesystem::remove_all(options.data_folder, ignored);
    }
    std::cout << "corvane-devserver stopped\n";
    return 0;
}
