// corvane-devserver: a small working API server for development, demos and
// tests. It speaks the agent's API under /v1/agent/ and the log processor's
// upload protocol under /processor/v1/, shows a page where a person approves
// or denies a sign-in code and pages of the upload sessions, and takes orders
// for tests under /dev/ (approve a code, revoke a token, inject faults, fetch
// what the processor holds). State lives in SQLite and files in a data
// folder, so a restart keeps sign-ins and uploads.
//
// The server answers on worker threads of its own; start() returns once it
// is listening. stop() may be called from any thread and cuts short any
// delay a fault put on a request; destroying the server stops it and waits
// for its threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/base/clock.h"
#include "agent/base/result.h"

namespace corvane::devserver {

struct DevServerOptions {
    std::string host = "127.0.0.1";
    int port = 4748;                    // 0: any free port
    std::filesystem::path data_folder;  // made when missing
    // The address shown in links (the approval page, dashboards); by default
    // http://{host}:{port}, with a wildcard host read as 127.0.0.1.
    std::optional<std::string> public_address;
    bool auto_approve = false;
    std::string display_name = "Dev Player";  // the account codes are approved for by default
    std::string season_start = "2026-03-03";
    std::chrono::seconds code_lifetime{900};
    std::chrono::seconds poll_interval{5};
    std::chrono::seconds token_lifetime{std::chrono::hours(24 * 90)};
    std::chrono::seconds pass_lifetime{3600};
    int character_uploads_per_hour = 30;
    std::int64_t character_data_limit = 8 * 1024 * 1024;  // bytes, after decompression
    // The log processor closes a file that has had no piece for this long.
    // Longer than the agent's quiet hour, after which it opens a new session anyway, so a
    // break in play never closes a log the agent still means to carry on.
    std::chrono::seconds finish_after{7200};
    std::size_t piece_limit = 16 * 1024 * 1024;  // bytes of one uploaded piece, after decompression
    // The update host's files: /latest/update.json is update.json in this
    // folder, /releases/NAME is the file NAME in it.
    std::optional<std::filesystem::path> updates_folder;
    // PEM files; with both the server speaks HTTPS only.
    std::optional<std::filesystem::path> tls_certificate;
    std::optional<std::filesystem::path> tls_key;
    std::shared_ptr<const Clock> clock = system_clock();
    // One line per request: method, path, status. Never a header or a body.
    std::function<void(const std::string& line)> log;
};

class DevServer {
public:
    static Result<std::unique_ptr<DevServer>> start(DevServerOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    int port() const;
    // The address agents use: http(s)://127.0.0.1:{port} or the public address.
    const std::string& address() const;
    // The live session page of the account codes are approved for by default
    // (made now when missing): where a demo can send its viewer before
    // anything is uploaded. Fails when the store does.
    Result<std::string> default_account_live_page();
    // Stops answering, from any thread. Safe to call twice.
    void stop();
    // Blocks until the server stops.
    void wait();

    struct Impl;

private:
    explicit DevServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::devserver
