#include "agent/process/program_log.h"

#include <fmt/format.h>

#include "platform/fault_hook.h"

namespace corvane {

std::shared_ptr<TrayLog> open_program_log(const ConfigFolder& folder, std::ostream& err,
                                          std::shared_ptr<const Clock> clock) {
    auto logs = log_folder(folder);
    if (!logs) {
        err << "corvane-tray: no folder for the log file\n";
        return TrayLog::without_file(std::move(clock));
    }
    auto log = TrayLog::open(*logs, TrayLog::default_limit, clock);
    if (!log) {
        err << fmt::format("corvane-tray: can't open the log file: {}\n", log.error().text);
        return TrayLog::without_file(std::move(clock));
    }
    return log.value();
}

void log_faults_to(std::shared_ptr<TrayLog> log) {
    platform::install_fault_hook([log = std::move(log)](std::string_view description) {
        log->write(fmt::format("panic: {}", description));
    });
}

}  // namespace corvane
