// The running tray's door for another start of Corvane on the same settings:
// a Unix socket, "tray.socket" in the settings folder, opened only by the
// program that holds the single-instance lock (so a socket file already
// there was left by an earlier run, and is replaced). A start that finds the
// lock taken knocks: it connects and reads back one word
// (agent/app/another_start.h) once the running one has acted on it. The door
// lives on the main thread, whose GLib loop takes the knocks; one that can't
// open is logged and the program goes on without it (a later start then
// shows the already-running box).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "agent/app/another_start.h"

typedef struct _GSocketService GSocketService;

namespace corvane {

class AnotherStartDoor {
public:
    AnotherStartDoor(const std::filesystem::path& config_folder, std::function<AnotherStart()> answer,
                     const std::function<void(const std::string& line)>& log);
    ~AnotherStartDoor();
    AnotherStartDoor(const AnotherStartDoor&) = delete;
    AnotherStartDoor& operator=(const AnotherStartDoor&) = delete;

private:
    std::filesystem::path socket_;
    std::function<AnotherStart()> answer_;
    GSocketService* service_ = nullptr;
};

// Asks the Corvane running on these settings; none when nothing answers in
// time or the answer isn't one of the words.
std::optional<AnotherStart> knock_on_running_tray(const std::filesystem::path& config_folder);

}  // namespace corvane
