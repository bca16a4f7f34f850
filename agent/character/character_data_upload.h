// The character data upload, as one part of the agent service: it watches
// the addon's file of each game account and, while the player shares
// character data and is signed in, sends each one that changed once it has
// stayed unchanged for the settle time. The service asks due() when it needs
// the next step and runs step(now) then; the part reads the logs folder, the
// sharing switch and the sign-in through its Host, and speaks through it.
//
// Owned by the service and used on its thread only. Each send runs on a
// short-lived thread "corvane-character-data" that owns copies of what it
// uses and shares only its outcome, behind a lock; at most one runs at a
// time. Destroying the part waits for a send in flight (at most the client's
// time limit). No failure stops the part: each becomes a problem, a note and
// a retry time.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "agent/api/api_client.h"
#include "agent/base/clock.h"
#include "agent/character/character_data_status.h"
#include "agent/config/credentials.h"

namespace corvane {

class CharacterDataUpload {
public:
    struct Host {
        std::function<std::optional<std::filesystem::path>()> logs_folder;
        std::function<std::optional<bool>()> sharing;             // share_character_data; absent: never chosen
        std::function<std::optional<Credentials>()> credentials;  // while signed in
        std::function<void(const std::string& note)> note;
        // The server no longer takes this token.
        std::function<void(const std::string& token)> token_refused;
    };
    struct Options {
        ApiClient api;
        std::optional<std::filesystem::path> config_folder;  // where character-data.json is kept
        Duration settle = std::chrono::seconds(5);
        std::shared_ptr<const Clock> clock;
    };

    CharacterDataUpload(Options options, Host host);
    ~CharacterDataUpload();
    CharacterDataUpload(const CharacterDataUpload&) = delete;
    CharacterDataUpload& operator=(const CharacterDataUpload&) = delete;

    // The sharing switch, the sign-in or the account files changed: the next
    // pass runs at once.
    void mark_changed();
    // Whether the owner watches the account files, and marks them changed
    // when they are: then they are looked at seldom, as a safety net.
    void set_watched(bool watched);
    std::optional<Instant> due(Instant now) const;
    void step(Instant now);
    CharacterDataStatus status() const;
    // A send is in flight.
    bool sending() const { return in_flight_ != nullptr; }

    // While the pass is enabled, the files are looked at this often, or this
    // seldom while they are watched.
    static constexpr Duration rescan_interval = std::chrono::seconds(1);
    static constexpr Duration watched_rescan_interval = std::chrono::seconds(60);

private:
    struct Tracked;
    struct InFlight;
    void collect(Instant now);
    void rescan(Instant now, bool sharing);
    void read_state(const Credentials& credentials);
    void start_send(Instant now, const Credentials& credentials);
    bool enabled() const;
    void set_problem(Tracked& file, std::optional<CharacterDataProblem> problem);

    Options options_;
    Host host_;
    std::map<std::string, Tracked> tracked_;  // by account name
    std::unique_ptr<InFlight> in_flight_;
    bool forced_ = true;  // the first pass runs at once
    bool last_enabled_ = false;
    bool watched_ = false;
    std::optional<Instant> next_rescan_;
    Duration backoff_ = std::chrono::seconds(1);
    std::optional<CharacterDataProblem> pass_problem_;
    std::optional<WallTime> last_upload_;
};

}  // namespace corvane
