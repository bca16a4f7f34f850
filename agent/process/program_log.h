// The first steps of a front end's start: its log file, and the fault hook
// that puts a dying thread's last words into it.
#pragma once

#include <memory>
#include <ostream>

#include "agent/config/config_folders.h"
#include "agent/log/tray_log.h"

namespace corvane {

// Opens the log in the ConfigFolder's "logs" folder. Without a folder, or
// when the file can't be opened, says so once on err and gives a log that
// drops its lines: the program runs on without one.
std::shared_ptr<TrayLog> open_program_log(const ConfigFolder& folder, std::ostream& err,
                                          std::shared_ptr<const Clock> clock);

// Every unrecoverable fault is logged as "panic: {}" before the fault handler
// that was there before runs.
void log_faults_to(std::shared_ptr<TrayLog> log);

}  // namespace corvane
