// The older-logs upload as a part of the service: the listing it keeps (the
// logs folder, its archive folders and the files the player added), the run
// it starts on the player's word and collects when it ends, and the check,
// every 5 s while no run of its own goes on, whether a run elsewhere on the
// computer (corvane-agent backfill) holds the lock.
//
// Used on the service thread only; the run itself works on its own thread
// and shares only its progress record. due() says when step() has work:
// every 200 ms while a run goes on, else at the next lock check. Nothing here
// fails: what goes wrong becomes a note, a listing state or the run's status.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/api/api_client.h"
#include "agent/base/clock.h"
#include "agent/config/config_folders.h"
#include "agent/logs/backfill_run.h"
#include "agent/service/older_logs_status.h"
#include "agent/service/service_command.h"

namespace corvane {

class OlderLogsPart {
public:
    static constexpr Duration run_poll = std::chrono::milliseconds(200);
    static constexpr Duration lock_check = std::chrono::seconds(5);

    struct Setup {
        std::shared_ptr<const Clock> clock;
        ConfigFolder config_folder;
        std::optional<std::string> processor_override;
        Duration recent_window = std::chrono::seconds(300);
        std::uint64_t piece_size = 8388608;
        std::function<void(const std::string&)> note;
        std::string server;
        bool is_tray = true;
    };
    // Who is signed in, for runs and the carry-on offer.
    struct SignedIn {
        std::string server;
        std::string token;
        std::string user;
        bool operator==(const SignedIn&) const = default;
    };

    explicit OlderLogsPart(Setup setup);
    ~OlderLogsPart();
    OlderLogsPart(const OlderLogsPart&) = delete;
    OlderLogsPart& operator=(const OlderLogsPart&) = delete;

    std::optional<Instant> due() const;
    void step(Instant now);

    void set_logs_folder(std::optional<std::filesystem::path> folder) { logs_folder_ = std::move(folder); }
    void set_signed_in(std::optional<SignedIn> signed_in) { signed_in_ = std::move(signed_in); }
    void set_season_start(std::optional<std::string> start) { season_start_ = std::move(start); }

    // Replaces the added files and lists again.
    void choose(std::vector<std::filesystem::path> extra_files);
    void relist();
    void upload(const command::UploadOlderLogs& request);
    // Asks a running upload to stop: the player's cancel, a sign-out or quitting.
    void cancel();
    void stop(bool signed_out);
    bool runs() const { return run_ != nullptr; }
    bool listed() const { return listing_.has_value(); }

    OlderLogsStatus status() const;

private:
    void collect();

    Setup setup_;
    ApiClient client_;
    std::optional<std::filesystem::path> logs_folder_;
    std::optional<SignedIn> signed_in_;
    std::optional<std::string> season_start_;

    std::vector<std::filesystem::path> extra_files_;
    std::optional<std::vector<OlderLog>> listing_;
    bool another_running_ = false;
    std::optional<CarryOnOffer> carry_on_;
    std::optional<Instant> next_lock_check_;

    std::unique_ptr<BackfillRun> run_;
    std::optional<BackfillProgress> progress_;
};

}  // namespace corvane
