#include "cli/manager_notices.h"

#include <fmt/format.h>

#include <string>

#include "platform/service_manager.h"

namespace corvane::cli {

ManagerNotices::ManagerNotices(std::shared_ptr<LineWriter> notes) : notes_(std::move(notes)) {
    // Half the limit, so that one late wake-up never lets the limit pass.
    if (auto limit = platform::service_watchdog_limit()) alive_interval_ = *limit / 2;
}

void ManagerNotices::ready() { send("READY=1"); }

void ManagerNotices::state(std::string_view state_line) {
    std::string notice = "STATUS=";
    // A line break would end the status and start another assignment.
    for (const char c : state_line) notice += (c == '\n' || c == '\r') ? ' ' : c;
    send(notice);
}

void ManagerNotices::stopping() { send("STOPPING=1"); }

void ManagerNotices::alive() { send("WATCHDOG=1"); }

void ManagerNotices::send(std::string_view notice) {
    if (auto sent = platform::notify_service_manager(notice); !sent && !failure_noted_.exchange(true)) {
        notes_->write(sent.error().text);
    }
}

}  // namespace corvane::cli
