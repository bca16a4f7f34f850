// A live upload on a logs folder in a temp folder, against the devserver's
// API and log processor over loopback, with one manual clock for the upload
// and the server: a Wait outcome moves the clock by its back-off instead of
// sleeping.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "agent/logs/log_listing.h"
#include "agent/upload/live_upload.h"
#include "tests/support/dev_server_peer.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

inline const std::string version_line =
    "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1\n";

// Advanced-logging damage lines, numbered so that no two are alike, up to at
// least `size` bytes (whole lines).
inline std::string damage_lines(std::size_t size, int first = 0) {
    std::string text;
    for (int i = first; text.size() < size; ++i) {
        text +=
            "12/14/2026 20:16:02.410-5  SPELL_DAMAGE,Player-1305-0A1B2C3D,\"Tankname-Realm-EU\",0x511,0x0,"
            "Creature-0-4218-2661-9671-210269-0000CDF1A1,\"Hired Muscle\",0x10a48,0x0,463218,\"Volatile Keg\",0x4,"
            "Creature-0-4218-2661-9671-210269-0000CDF1A1,0000000000000000,7384075,10559560,0,0," +
            std::to_string(i) + ",0,0,0,1,0,0,0,2620.45,-4892.46,2335,4.9466,80,173548,97211,-1,4,0,0,0,AOE\n";
    }
    return text;
}

inline void append(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

class LiveUploadFixture : public ::testing::Test {
protected:
    TempDir dir;
    // Near the files' own times, so that moving it to a log's age keeps the sign-in valid.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());
    DevServerPeer server{options_on(clock, Approval::Automatic)};
    ApiClient client{server.address(), std::chrono::seconds(30), FrontEnd::Cli};
    std::string token = [this] {
        auto started = client.start_sign_in("Workstation");
        return std::get<SignedIn>(client.poll_token(started->device_code).value()).token;
    }();
    const std::filesystem::path logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    const std::filesystem::path log = logs / "WoWCombatLog-121426_201500.txt";
    const std::filesystem::path config = dir / "agent";
    std::shared_ptr<SharedActivity> activity = std::make_shared<SharedActivity>();
    std::vector<std::string> every_note;

    // No note holds the token or a pass: every pass this server signs begins
    // with the base64url of {"sid":".
    void TearDown() override {
        for (const auto& note : every_note) {
            EXPECT_EQ(note.find(token), std::string::npos) << note;
            EXPECT_EQ(note.find("eyJzaWQiOi"), std::string::npos) << note;
        }
    }

    // The wall clock stands `age` after the newest log was last written.
    void written_ago(Duration age) { clock->set_wall(*newest_stamp(logs) + age); }

    std::unique_ptr<LiveUpload> start_upload(std::optional<std::string> processor = std::nullopt) {
        LiveUploadSetup setup{client, Secret(token), logs, std::move(processor),
                              std::make_shared<KeptNames>(ConfigFolder{config}, *clock)};
        return std::make_unique<LiveUpload>(std::move(setup), activity, *clock);
    }

    StepOutcome step(LiveUpload& upload) {
        UploadNotes notes;
        auto outcome = upload.step(notes);
        keep(notes);
        return outcome;
    }

    // Steps until the upload is idle; a failed step moves the clock by its
    // back-off. The outcomes other than Again are returned in order.
    std::vector<StepOutcome> run(LiveUpload& upload, int limit = 2000) {
        std::vector<StepOutcome> outcomes;
        for (int i = 0; i < limit; ++i) {
            auto outcome = step(upload);
            if (std::holds_alternative<upload_outcome::Again>(outcome)) continue;
            outcomes.push_back(outcome);
            if (const auto* wait = std::get_if<upload_outcome::Wait>(&outcome)) {
                clock->advance(wait->backoff);
                continue;
            }
            return outcomes;
        }
        ADD_FAILURE() << "the upload didn't settle in " << limit << " steps";
        return outcomes;
    }

    void stop(LiveUpload& upload) {
        UploadNotes notes;
        upload.stop(notes);
        keep(notes);
    }

    // The notes since the last call, worded as the service words them.
    std::vector<std::string> take_notes() { return std::exchange(notes_, {}); }

    // The live session the server holds for this sign-in (asking resumes it).
    std::string live_session() { return client.open_live_session(token)->session_id; }

    // What the processor holds under a name in a session, raw.
    std::filesystem::path held_path(const std::string& session, const std::string& name) const {
        return server.data_folder() / "sessions" / session / name;
    }
    std::string held(const std::string& session, const std::string& name) const {
        const auto path = held_path(session, name);
        return std::filesystem::exists(path) ? read_file(path) : std::string("(nothing)");
    }

    // Sends bytes to the processor as another agent would, at an offset; the status.
    long put_piece(const std::string& session, const std::string& name, std::uint64_t offset, std::string_view bytes);

    std::string note_path(const std::filesystem::path& path) const { return path.string(); }

private:
    void keep(const UploadNotes& notes) {
        for (const auto& note : notes) {
            std::string text = note.text;
            if (note.kind == UploadNote::Kind::Retry) text += "; retrying";
            if (note.kind == UploadNote::Kind::Recovery) text = "recovered";
            every_note.push_back(text);
            notes_.push_back(std::move(text));
        }
    }

    std::vector<std::string> notes_;
};

inline long LiveUploadFixture::put_piece(const std::string& session, const std::string& name, std::uint64_t offset,
                                         std::string_view bytes) {
    const auto opened = client.open_live_session(token);
    HttpClient http({std::chrono::seconds(10), "corvane-tests", {}});
    GzipCompressor gzip;
    auto answer = post_piece(http, file_url(opened->processor_url, session, name, offset), Secret(opened->pass),
                             gzip.compress(bytes).value());
    EXPECT_TRUE(answer) << answer.error().text;
    return answer ? answer->status : 0;
}

}  // namespace corvane::testing
