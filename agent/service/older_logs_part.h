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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/api/api_client.h"
#include "agent/base/clock.h"
#include "agent/older_logs/backfill_run.h"
#include "agent/service/older_logs_status.h"
#include "agent/service/part_context.h"
#include "agent/service/service_command.h"
#include "agent/service/service_part.h"

namespace corvane {

class OlderLogsPart : public ServicePart {
public:
    static constexpr Duration run_poll = std::chrono::milliseconds(200);
    static constexpr Duration lock_check = std::chrono::seconds(5);

    explicit OlderLogsPart(PartContext& context);
    ~OlderLogsPart() override;
    OlderLogsPart(const OlderLogsPart&) = delete;
    OlderLogsPart& operator=(const OlderLogsPart&) = delete;

    std::optional<Instant> due() const override;
    void step(Instant now) override;
    void quit() override { stop(false); }

    // Replaces the added files and lists again.
    void choose(std::vector<std::filesystem::path> extra_files);
    // The logs folder or the account changed: a listing shown is made again.
    void refresh_listing();
    void upload(const command::UploadOlderLogs& request);
    // Asks a running upload to stop: the player's cancel or a sign-out.
    void cancel();
    void stop(bool signed_out);
    bool runs() const { return run_ != nullptr; }
    bool listed() const { return listing_.has_value(); }

    OlderLogsStatus status() const;

private:
    // Who is signed in, for runs and the carry-on offer.
    struct SignedIn {
        std::string server;
        std::string token;
        std::string user;
    };

    // The logs folder, the sign-in and the season as the service has them
    // now; taken before each step and each command.
    void take_from_service();
    void relist();
    void collect();
    void note(const std::string& text) const { context_.note(text); }

    PartContext& context_;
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
