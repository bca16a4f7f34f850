/*
 * Opens a Unix stream socket in the settings folder for the running tray. It answers each
 * connection with one newline-ended word from the answer callback, then closes that connection.
 * knock_on_running_tray is the other end: it connects with a timeout and turns the word it reads
 * back into an AnotherStart. The started service holds a pointer to answer_, so the door must
 * outlive it. The destructor therefore stops and closes the listener before it unlinks the socket
 * file.
 */
#include "tray/glib/another_start_door.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "agent/base/text.h"
#include "tray/glib/glib_error.h"

namespace corvane {

namespace {

// The longest a knock waits: the running one answers from its loop, which
// may be busy for a moment.
constexpr guint knock_patience_seconds = 10;

std::filesystem::path socket_in(const std::filesystem::path& config_folder) { return config_folder / "tray.socket"; }

// Runs on the main loop for each connection, with data pointing at the door's answer_. So answer()
// is called on that thread, and its word is written before the connection is closed. Returning
// TRUE tells GIO the connection was handled.
gboolean knocked(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    const auto& answer = *static_cast<std::function<AnotherStart()>*>(data);
    const std::string word = std::string(another_start_word(answer())) + "\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    // A few bytes into a local socket's empty buffer: this doesn't wait on the knocker.
    g_output_stream_write_all(out, word.data(), word.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
}

}  // namespace

AnotherStartDoor::AnotherStartDoor(const std::filesystem::path& config_folder, std::function<AnotherStart()> answer,
                                   const std::function<void(const std::string& line)>& log)
    : socket_(socket_in(config_folder)), answer_(std::move(answer)) {
    // Removes a socket file left by an earlier run, because binding fails on a path that already
    // exists. When no file is there, unlink fails and that failure is ignored.
    unlink(socket_.c_str());
    GSocketAddress* address = g_unix_socket_address_new(socket_.c_str());
    GSocketService* service = g_socket_service_new();
    GError* error = nullptr;
    const bool added = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!added) {
        log(fmt::format("starting Corvane again can't reach this one ({}): it shows the already-running box",
                        take_error_text(error)));
        g_object_unref(service);
        return;
    }
    // Owner read and write only, so other users' programs can't connect to the door.
    chmod(socket_.c_str(), S_IRUSR | S_IWUSR);
    // The handler keeps the address of this object's answer_ until the destructor stops the
    // service.
    g_signal_connect(service, "incoming", G_CALLBACK(knocked), &answer_);
    g_socket_service_start(service);
    // service_ is set only once listening succeeded, so the destructor skips all teardown when
    // binding failed.
    service_ = service;
}

AnotherStartDoor::~AnotherStartDoor() {
    if (!service_) return;
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
    unlink(socket_.c_str());
}

std::optional<AnotherStart> knock_on_running_tray(const std::filesystem::path& config_folder) {
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, knock_patience_seconds);
    GSocketAddress* address = g_unix_socket_address_new(socket_in(config_folder).c_str());
    GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    g_object_unref(address);
    g_object_unref(client);
    if (!connection) return std::nullopt;
    // Room for 31 bytes plus a terminating zero. read_all stops when the running side closes after
    // its word, or once 31 bytes have arrived.
    char reply[32] = {};
    gsize got = 0;
    const bool read = g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(connection)), reply,
                                              sizeof reply - 1, &got, nullptr, nullptr);
    g_object_unref(connection);
    std::string_view word(reply, got);
    // A failed read, or a reply cut off before its final newline, gives none rather than a partial
    // word.
    if (!read || !word.ends_with('\n')) return std::nullopt;
    word.remove_suffix(1);
    return another_start_from_word(word);
}

}  // namespace corvane
