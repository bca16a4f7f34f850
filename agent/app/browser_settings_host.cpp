#include "agent/app/browser_settings_host.h"

#include <fmt/format.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "agent/base/random_id.h"
#include "agent/base/secret.h"
#include "agent/window/browser_page.h"
#include "agent/window/page_files.h"

namespace corvane {

namespace {

// A stream that had nothing to say for this long says so anyway, so that a
// closed tab is noticed and its place freed.
constexpr auto keep_alive_every = seconds(3);

// Every header but the type, which httplib sets with the content.
void set_guard_headers(httplib::Response& response, const PageAnswer& page) {
    for (const auto& [name, value] : page.headers) {
        if (name != "Content-Type") response.set_header(std::string(name), std::string(value));
    }
}

void answer(httplib::Response& response, const PageAnswer& page) {
    response.status = page.status;
    set_guard_headers(response, page);
    for (const auto& [name, value] : page.headers) {
        if (name == "Content-Type") response.set_content(std::string(page.body), std::string(value));
    }
}

std::string event_text(std::string_view name, std::string_view data) {
    return fmt::format("event: {}\ndata: {}\n\n", name, data);
}

}  // namespace

// What the server's threads and the UI thread share: the lock guards every
// member but `delivering` and `events`, which the UI thread alone touches.
struct BrowserSettingsHost::Shared {
    std::shared_ptr<UiThread> ui;
    std::shared_ptr<const Clock> clock;
    Duration grace;
    BrowserAddress address;
    httplib::Server server;
    std::thread serving;
    std::thread watching;

    bool delivering = true;
    SettingsHost::Events events;

    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::string page;  // the id of the page holding the settings; empty: none
    Instant unheld_since{};
    std::string view;  // the last view, sent to a page as soon as it holds the settings
    unsigned view_number = 0;
    std::set<std::string> logged;

    // Runs on the UI thread, unless the window closed before it got there.
    void deliver(std::function<void(const SettingsHost::Events&)> task) {
        ui->post([self = this, task = std::move(task), keep = alive.lock()] {
            if (keep && self->delivering) task(self->events);
        });
    }
    std::weak_ptr<Shared> alive;

    // Each kind of refusal is logged once a window, so a page that keeps
    // trying can't fill the log.
    void refused(const std::string& reason) {
        {
            std::lock_guard lock(mutex);
            if (!logged.insert(reason).second) return;
        }
        deliver([line = fmt::format("the settings page refused a request {}", reason)](const auto& events) {
            events.log(line);
        });
    }

    void serve_events(httplib::Response& response);
    void take_message(const httplib::Request& request, httplib::Response& response);
    void watch();
};

void BrowserSettingsHost::Shared::serve_events(httplib::Response& response) {
    set_guard_headers(response, browser_event_stream());
    std::string id;
    {
        std::lock_guard lock(mutex);
        if (page.empty()) {
            page = random_hex(16);
            id = page;
            changed.notify_all();
        }
    }
    if (id.empty()) {
        response.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
            const std::string text = event_text("elsewhere", "");
            sink.write(text.data(), text.size());
            sink.done();
            return true;
        });
        return;
    }
    auto shared = alive.lock();
    auto said = std::make_shared<unsigned>(0);
    auto started = std::make_shared<bool>(false);
    response.set_chunked_content_provider(
        "text/event-stream",
        [shared, id, said, started](std::size_t, httplib::DataSink& sink) {
            std::unique_lock lock(shared->mutex);
            std::string text;
            if (!*started) {
                *started = true;
                text = event_text("page", id);
            } else {
                shared->changed.wait_for(lock, keep_alive_every, [&] {
                    return !shared->open || shared->page != id || shared->view_number != *said;
                });
                if (!shared->open || shared->page != id) {
                    sink.done();
                    return true;
                }
            }
            if (shared->view_number != *said && !shared->view.empty()) text += event_text("view", shared->view);
            *said = shared->view_number;
            lock.unlock();
            if (text.empty()) text = ": still here\n\n";
            return sink.write(text.data(), text.size());
        },
        [shared, id](bool) {
            std::lock_guard lock(shared->mutex);
            if (shared->page != id) return;
            shared->page.clear();
            shared->unheld_since = shared->clock->now();
            shared->changed.notify_all();
        });
}

void BrowserSettingsHost::Shared::take_message(const httplib::Request& request, httplib::Response& response) {
    bool holds = false;
    {
        std::lock_guard lock(mutex);
        holds = !page.empty() && same_secret(request.get_header_value("X-Corvane-Page"), page);
    }
    if (!holds) {
        refused("from a page that doesn't hold the settings");
        answer(response, browser_refusal());
        return;
    }
    // The origin was checked by the guard; the page is the settings page.
    PageMessage checked = check_page_message(page_start_url, request.body);
    if (auto* message = std::get_if<Message>(&checked)) {
        deliver([text = message_json(*message)](const auto& events) { events.page_message(text); });
        response.status = 204;
    } else {
        deliver([line = std::get<std::string>(checked)](const auto& events) { events.log(line); });
        answer(response, browser_refusal());
    }
}

void BrowserSettingsHost::Shared::watch() {
    std::unique_lock lock(mutex);
    while (open) {
        if (page.empty()) {
            const Duration unheld = clock->now() - unheld_since;
            if (unheld >= grace) {
                const auto line = fmt::format("no page has held the settings for {} s: they close",
                                              std::chrono::duration_cast<seconds>(grace).count());
                deliver([line](const auto& events) {
                    events.log(line);
                    events.closed();
                });
                return;
            }
        }
        // Short waits: a test's manual clock moves without waking anyone.
        changed.wait_for(lock, milliseconds(200));
    }
}

BrowserSettingsHost::BrowserSettingsHost(std::shared_ptr<UiThread> ui, Opener open_address,
                                         std::shared_ptr<const Clock> clock, Duration grace)
    : ui_(std::move(ui)), open_address_(std::move(open_address)), clock_(std::move(clock)), grace_(grace) {}

BrowserSettingsHost::~BrowserSettingsHost() { close(); }

Status BrowserSettingsHost::open(Events events) {
    close();
    auto shared = std::make_shared<Shared>();
    shared->alive = shared;
    shared->ui = ui_;
    shared->clock = clock_;
    shared->grace = grace_;
    shared->events = std::move(events);
    shared->unheld_since = clock_->now();
    shared->address.secret = random_hex(16);

    auto& server = shared->server;
    Shared* self = shared.get();
    server.set_payload_max_length(page_message_limit);
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(5);
    server.set_pre_routing_handler([self](const httplib::Request& request, httplib::Response& response) {
        // httplib gives header values as copies: kept here while the guard looks at them.
        const std::string host = request.get_header_value("Host");
        const std::string origin = request.get_header_value("Origin");
        const BrowserRequest asked{
            request.method, request.path,
            request.has_header("Host") ? std::optional<std::string_view>(host) : std::nullopt,
            request.has_header("Origin") ? std::optional<std::string_view>(origin) : std::nullopt};
        const BrowserRoute route = route_browser_request(self->address, asked);
        if (const auto* refused = std::get_if<browser_route::Refused>(&route)) {
            self->refused(refused->reason);
            answer(response, browser_refusal());
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const auto* file = std::get_if<browser_route::File>(&route)) {
            answer(response, answer_browser_file(file->name));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (std::holds_alternative<browser_route::Events>(route)) {
            self->serve_events(response);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;  // the message, once its body is read
    });
    // Only a message gets this far, with its body.
    server.Post(".*", [self](const httplib::Request& request, httplib::Response& response) {
        self->take_message(request, response);
    });
    // httplib's own refusals (a body over the limit, a request it can't
    // read) are bare 404s like the rest.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([self](const httplib::Request&, httplib::Response& response) {
            if (response.status == 413) {
                self->refused(fmt::format("with a message of more than {} bytes", page_message_limit));
            }
            if (!response.has_header("Content-Security-Policy")) answer(response, browser_refusal());
            response.status = 404;
            return httplib::Server::HandlerResponse::Handled;
        }));

    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return fail_text("the settings page's server can't listen on 127.0.0.1");
    shared->address.port = static_cast<std::uint16_t>(port);
    shared->serving = std::thread([self] { self->server.listen_after_bind(); });
    // httplib's stop() does nothing to a server not yet running, so close()
    // could wait for ever on one stopped too soon: it runs before open() returns.
    while (!server.is_running()) std::this_thread::yield();
    shared->watching = std::thread([self] { self->watch(); });
    shared_ = shared;
    if (auto opened = open_address_(shared->address.page()); !opened) {
        close();
        return fail_text(fmt::format("the browser can't be opened: {}", opened.error().text));
    }
    return {};
}

Status BrowserSettingsHost::render(const std::string& view_json) {
    if (!shared_) return fail_text("the window isn't open");
    std::lock_guard lock(shared_->mutex);
    shared_->view = view_json;
    ++shared_->view_number;
    shared_->changed.notify_all();
    return {};
}

void BrowserSettingsHost::raise() {
    if (!shared_) return;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->page.empty()) return;
    }
    if (auto opened = open_address_(shared_->address.page()); !opened) {
        shared_->events.log(fmt::format("the browser can't be opened: {}", opened.error().text));
    }
}

void BrowserSettingsHost::close() {
    if (!shared_) return;
    auto shared = std::move(shared_);
    shared->delivering = false;
    {
        std::lock_guard lock(shared->mutex);
        shared->open = false;
        shared->changed.notify_all();
    }
    shared->server.stop();
    if (shared->serving.joinable()) shared->serving.join();
    if (shared->watching.joinable()) shared->watching.join();
}

std::optional<BrowserAddress> BrowserSettingsHost::address() const {
    if (!shared_) return std::nullopt;
    return shared_->address;
}

}  // namespace corvane
