// The agent service: owns the settings, the sign-in, the logs folder and the
// workers, and runs on one thread of its own. Front ends reach it only through
// ServiceCommands and hear from it only through statuses and notes. Nothing
// makes it stop except Quit (or the last command sender going away); every
// failure becomes a note, a problem in the status, or a sign-out reason.
#pragma once

#include <memory>

#include "agent/base/channel.h"
#include "agent/base/clock.h"
#include "agent/service/service_command.h"
#include "agent/service/service_config.h"
#include "agent/service/service_status.h"
#include "agent/service/status_publisher.h"

namespace corvane {

class Service {
public:
    explicit Service(ServiceConfig config);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The start-up before the loop: the kept sign-in, the settings, the logs folder.
    void start();
    // Does what has fallen due; returns how long the service may sleep.
    Duration step();
    // Once quitting, further commands are dropped.
    void handle(const ServiceCommand& command);
    ServiceStatus status() const;
    bool quitting() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Runs a service on the calling thread until Quit, or until every sender of
// the channel is gone; publishes the final status, then returns.
void run_service(ServiceConfig config, Receiver<ServiceCommand> commands, StatusPublisher::Callback on_status);

}  // namespace corvane
