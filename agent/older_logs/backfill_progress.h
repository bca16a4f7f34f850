// What an older-logs run publishes for the service to poll: its status, its
// plan with each file's state, what it passed over and why, and the notes
// queued for the service's log. The run applies changes under the lock of
// the SharedBackfillProgress; the service copies it out under the same lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "agent/logs/log_names.h"

namespace corvane {

enum class PassOverKind { NotACombatLog, ModifiedFolder, BakCopy, NoVersionLine, Unreadable, Gone, UnreadableFolder,
                          BeforeDate, AlreadyUploaded, SameName, RecentlyWritten, AlreadyInSession,
                          RefusedByProcessor };

struct PassOverReason {
    PassOverKind kind = PassOverKind::NotACombatLog;
    std::string detail;  // Unreadable(Folder): the error; BeforeDate: the date; SameName: the path; Refused: the text
    bool operator==(const PassOverReason&) const = default;

    // For the log: "a .bak copy", "couldn't be read (…)", …
    std::string note_text() const;
    // For the player: "a .bak copy", "it couldn't be read", …
    std::string window_text() const;
};

struct PassedOver {
    std::filesystem::path path;
    PassOverReason reason;
    bool operator==(const PassedOver&) const = default;
};

namespace planned_log_state {
struct Waiting {
    bool operator==(const Waiting&) const = default;
};
struct Uploading {
    std::uint64_t sent = 0;
    bool operator==(const Uploading&) const = default;
};
struct Uploaded {
    std::uint64_t bytes = 0;
    bool operator==(const Uploaded&) const = default;
};
struct PassedOver {
    PassOverReason reason;
    bool operator==(const PassedOver&) const = default;
};
}  // namespace planned_log_state

using PlannedLogState = std::variant<planned_log_state::Waiting, planned_log_state::Uploading,
                                     planned_log_state::Uploaded, planned_log_state::PassedOver>;

struct PlannedLog {
    std::filesystem::path path;
    std::string name;         // without ".gz"
    std::string upload_name;  // its name in the session
    std::uint64_t size = 0;   // on disk
    std::int64_t time = 0;
    LogDate date;
    bool gzip = false;
    PlannedLogState state = planned_log_state::Waiting{};
    bool operator==(const PlannedLog&) const = default;
};

namespace backfill_status {
struct ServerSignedOut { bool operator==(const ServerSignedOut&) const = default; };
struct RateLimited { bool operator==(const RateLimited&) const = default; };
struct SessionRefused { std::string text; bool operator==(const SessionRefused&) const = default; };
struct AnotherRunning { bool operator==(const AnotherRunning&) const = default; };
struct Failed { std::string text; bool operator==(const Failed&) const = default; };
struct Finished {
    std::vector<std::pair<std::string, std::string>> unreadable;  // (upload name, the processor's error)
    bool operator==(const Finished&) const = default;
};
struct NothingToUpload { bool operator==(const NothingToUpload&) const = default; };
struct NothingToCarryOn { bool operator==(const NothingToCarryOn&) const = default; };
struct Stopped { bool signed_out = false; bool operator==(const Stopped&) const = default; };
struct Planning { bool operator==(const Planning&) const = default; };
struct Starting { bool operator==(const Starting&) const = default; };
struct Running { bool operator==(const Running&) const = default; };
}  // namespace backfill_status

using BackfillStatus =
    std::variant<backfill_status::ServerSignedOut, backfill_status::RateLimited, backfill_status::SessionRefused,
                 backfill_status::AnotherRunning, backfill_status::Failed, backfill_status::Finished,
                 backfill_status::NothingToUpload, backfill_status::NothingToCarryOn, backfill_status::Stopped,
                 backfill_status::Planning, backfill_status::Starting, backfill_status::Running>;

bool is_running(const BackfillStatus& status);

struct BackfillProgress {
    BackfillStatus status = backfill_status::Planning{};
    std::vector<PlannedLog> plan;
    std::vector<PassedOver> passed_over;
    std::optional<std::string> visibility;
    std::optional<std::string> page_address;
    bool retrying = false;
    bool cancelling = false;
    bool carrying_on = false;
    std::vector<std::string> notes;
    bool signed_out = false;
    bool operator==(const BackfillProgress&) const = default;

    // The plan entries that went up, and their bytes.
    std::size_t uploaded_count() const;
    std::uint64_t uploaded_bytes() const;
    // Bytes sent of the whole plan, and its size.
    std::uint64_t sent_bytes() const;
    std::uint64_t planned_bytes() const;
    PlannedLog* entry(const std::filesystem::path& path);
};

// The record the run and the service share.
struct SharedBackfillProgress {
    std::mutex mutex;
    BackfillProgress progress;
};

}  // namespace corvane
