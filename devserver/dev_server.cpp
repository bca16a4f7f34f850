/*
 * Builds, runs and stops the devserver. start() checks crypto and the data folder, makes a plain
 * or TLS httplib server and binds it, then builds the ServerState and its routes. It then runs
 * listen_after_bind on a named thread and polls until httplib reports it is running. The Impl owns
 * the server, the state and the listener thread; that thread sets listening_done under the mutex
 * when its loop returns, which is what wait() blocks on. stop() runs once under the same mutex,
 * ends fault delays and stops httplib; the destructor calls it and then joins the listener.
 */
#include "devserver/dev_server.h"

#include <fmt/format.h>
#include <httplib.h>

#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <thread>

#include "agent/base/text.h"
#include "devserver/crypto.h"
#include "devserver/routes.h"
#include "devserver/server_state.h"
#include "platform/named_thread.h"

namespace corvane::devserver {

namespace {

// 64 MiB: httplib refuses a request body larger than this.
constexpr size_t longest_request_body = 64 * 1024 * 1024;

// With no public address, a wildcard host becomes loopback and an IPv6 literal is bracketed: host
// "::" and port 4748 give http with [::1]:4748, or https when a certificate is set.
std::string public_address(const DevServerOptions& options, int port) {
    if (options.public_address) {
        std::string address = *options.public_address;
        while (address.ends_with('/')) address.pop_back();
        return address;
    }
    std::string host = options.host;
    if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
    if (host == "::") host = "[::1]";
    // An IPv6 host such as fe80::1 becomes [fe80::1], so its colons aren't read as the port's; one
    // already bracketed is left alone.
    if (host.find(':') != std::string::npos && !host.starts_with('[')) host = "[" + host + "]";
    return fmt::format("{}://{}:{}", options.tls_certificate ? "https" : "http", host, port);
}

}  // namespace

struct DevServer::Impl {
    std::unique_ptr<httplib::Server> server;  // an SSLServer when TLS is on
    std::unique_ptr<ServerState> state;
    std::thread listener;
    // The port actually bound, which differs from options.port when that is 0.
    int port = 0;

    std::mutex mutex;
    std::condition_variable ended;
    // Set only by the listener thread, once listen_after_bind returns, whether it failed or was
    // stopped.
    bool listening_done = false;
    // Makes every stop() after the first return at once.
    bool stopped = false;
};

DevServer::DevServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DevServer::~DevServer() {
    // Stopping first makes listen_after_bind return, so the join below can finish.
    stop();
    if (impl_->listener.joinable()) impl_->listener.join();
}

int DevServer::port() const { return impl_->port; }
const std::string& DevServer::address() const { return impl_->state->address; }

namespace {

void add_handlers(httplib::Server& server, ServerState& state) {
    Routes routes(server, state);
    add_api_routes(routes, state);
    add_page_routes(routes, state);
    add_dashboard_routes(routes, state);
    add_processor_routes(routes, state);
    add_dev_routes(routes, state);
    // The update host's routes exist only when an updates folder is given.
    if (state.options.updates_folder) add_update_routes(routes, state);

    // Any exception a handler throws becomes a 500 with its what(); an exception not derived from
    // std::exception keeps "an unknown failure".
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
        std::string what = "an unknown failure";
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
        answer_detail(response, 500, "the devserver failed: " + what);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // Only a bare 404 is filled in, so a handler's own 404 with a body is sent as it was.
        if (response.status == 404 && response.body.empty()) answer_detail(response, 404, "no such address here");
    });
    if (state.options.log) {
        // Captures the state by reference; it is called once for each answered request.
        server.set_logger([&state](const httplib::Request& request, const httplib::Response& response) {
            state.options.log(fmt::format("{} {} {}", request.method, request.path, response.status));
        });
    }
}

}  // namespace

Result<std::unique_ptr<DevServer>> DevServer::start(DevServerOptions options) {
#ifdef SIGPIPE
    // A client that goes away mid-answer must not end the whole process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (!init_crypto()) return fail_text("libsodium can't be used on this system");
    std::error_code error;
    std::filesystem::create_directories(options.data_folder, error);
    if (error) {
        return fail_text(
            fmt::format("can't make the data folder {}: {}", path_text(options.data_folder), error.message()));
    }

    auto impl = std::make_unique<Impl>();
    // Giving either TLS file requires the other, checked before any server is made.
    if (options.tls_certificate || options.tls_key) {
        if (!options.tls_certificate || !options.tls_key) return fail_text("TLS needs both a certificate and its key");
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
        auto tls = std::make_unique<httplib::SSLServer>(options.tls_certificate->c_str(), options.tls_key->c_str());
        if (!tls->is_valid()) return fail_text("the TLS certificate or its key can't be read");
        impl->server = std::move(tls);
#else
        // Without OpenSSL support in the build, any TLS option makes start fail.
        return fail_text("this build of the devserver has no TLS");
#endif
    } else {
        impl->server = std::make_unique<httplib::Server>();
    }
    // httplib's default also sets SO_REUSEPORT, which lets a second server
    // share a busy port and take half its requests: a busy port must fail.
    // (On Windows, SO_REUSEADDR would let another server take the port;
    // exclusive use is what refuses it.)
    impl->server->set_socket_options([](socket_t socket) {
        int on = 1;
#ifdef _WIN32
        setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
#else
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    });
    impl->server->set_payload_max_length(longest_request_body);
    impl->server->set_tcp_nodelay(true);
    // Stopping waits for idle kept-alive connections to time out: keep that short.
    impl->server->set_keep_alive_timeout(1);
    // Port 0 asks httplib for any free port on the host and keeps the one it returns; a negative
    // return means none could be bound.
    if (options.port == 0) {
        impl->port = impl->server->bind_to_any_port(options.host);
        if (impl->port < 0) return fail_text(fmt::format("can't listen on {}: no free port", options.host));
    } else {
        if (!impl->server->bind_to_port(options.host, options.port)) {
            return fail_text(
                fmt::format("can't listen on {}:{} (is another server there?)", options.host, options.port));
        }
        impl->port = options.port;
    }
    // Making the ServerState can throw StoreFailure, which becomes a failed Result rather than
    // escaping start.
    try {
        const std::string address = public_address(options, impl->port);
        impl->state = std::make_unique<ServerState>(std::move(options), address);
    } catch (const StoreFailure& failure) {
        return fail_text(failure.what());
    }
    add_handlers(*impl->server, *impl->state);

    // The raw pointer stays valid after impl moves into the DevServer, because moving a unique_ptr
    // keeps the Impl at the same address.
    Impl* raw = impl.get();
    auto listener = platform::start_named_thread("corvane-devserver", [raw] {
        raw->server->listen_after_bind();
        std::lock_guard lock(raw->mutex);
        raw->listening_done = true;
        raw->ended.notify_all();
    });
    if (!listener) return fail_text(fmt::format("can't start listening: {}", listener.error().text));
    impl->listener = std::move(*listener);
    // httplib 0.11 can't say when it is ready; it is once it runs its loop.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls each millisecond; it leaves early when the listener thread has already finished
    // (listening failed) or after ten seconds.
    while (!raw->server->is_running()) {
        {
            std::lock_guard lock(raw->mutex);
            if (raw->listening_done) break;
        }
        if (std::chrono::steady_clock::now() > give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The DevServer is made before the check, so on failure its destructor stops the server and
    // joins the listener thread.
    std::unique_ptr<DevServer> server(new DevServer(std::move(impl)));
    if (!raw->server->is_running()) {
        server->stop();
        return fail_text("the server didn't start listening");
    }
    return server;
}

// Finds or makes the default account inside one store transaction and commits it before building
// the dashboard link.
Result<std::string> DevServer::default_account_live_page() {
    ServerState& state = *impl_->state;
    try {
        auto tx = state.store.begin();
        const Account account = Store::account_named(tx, state.options.display_name);
        tx.commit();
        return state.address + "/dashboard?account=" + account.id;
    } catch (const StoreFailure& failure) {
        return fail_text(failure.what());
    }
}

// The flag is tested and set under the mutex, so two threads calling at once stop things only
// once.
void DevServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped) return;
        impl_->stopped = true;
    }
    // Faults stop first, so requests sleeping in a fault's delay wake while httplib shuts down.
    impl_->state->faults.stop();
    impl_->server->stop();
}

void DevServer::wait() {
    std::unique_lock lock(impl_->mutex);
    // Returns at once when listening has already ended; otherwise it sleeps until the listener
    // thread notifies.
    impl_->ended.wait(lock, [&] { return impl_->listening_done; });
}

}  // namespace corvane::devserver
