/*
 * Reads an account file, checks whether its bytes were already sent and, if not, sends them
 * gzip-compressed and records the send in character-data.json. The state file is read before
 * sending, to give the account an id and compare hashes, and read again afterwards, so a change
 * another agent made meanwhile is kept.
 */
#include "agent/character/character_send.h"

#include <fmt/format.h>

#include "agent/base/gzip.h"
#include "agent/base/random_id.h"
#include "agent/base/sha256.h"
#include "agent/character/character_data_state.h"
#include "platform/read_file.h"

namespace corvane {

namespace {

using send_outcome::Failed;

Failed other(std::string text) { return Failed{Failed::Kind::Other, std::move(text), {}, {}}; }

std::uint64_t seconds_since_epoch(WallTime time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    // Times before 1970 clamp to 0 instead of wrapping in the unsigned type.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

Result<std::string> read_character_file(const std::filesystem::path& path) {
    const auto failed = [](const std::string& why) {
        return fail_text(fmt::format("couldn't read a character data file: {}", why));
    };
    auto file = platform::ReadFile::open(path);
    if (!file) return failed(file.error().text);
    // The limit and one byte more: enough to tell a file over the limit, however it grows meanwhile.
    std::string bytes(character_file_limit + 1, '\0');
    const auto read = file->read_at(0, bytes.data(), bytes.size());
    if (read.error) return failed(read.error->text);
    // The size limit is shown in whole MB by shifting right 20 bits, which divides by 1,048,576.
    if (read.count > character_file_limit) return failed(fmt::format("over {} MB", character_file_limit >> 20));
    bytes.resize(read.count);
    return bytes;
}

SendOutcome send_character_file(const CharacterSend& send) {
    auto bytes = read_character_file(send.file);
    if (!bytes) return other(bytes.error().text);

    const auto facts = platform::file_facts(send.file);
    // Checked after the read: if the modification time no longer matches the one the file was
    // picked with, the bytes may come from a later write, so the caller waits and tries again.
    if (!facts || facts->modified != send.modified) return send_outcome::Changed{};

    const std::string sha256 = sha256_hex(*bytes);

    auto state = read_character_data_state(send.state_file);
    if (!state) return other(state.error().text());
    std::string file_id;
    if (const auto found = state->ids.find(send.account); found != state->ids.end()) {
        file_id = found->second;
    } else {
        // A new id is saved before anything is sent, so later passes and other agents find the
        // same id for this account.
        file_id = random_uuid_v4();
        state->ids[send.account] = file_id;
        if (auto saved = save_character_data_state(send.state_file, *state); !saved) {
            return other(fmt::format("couldn't keep an account file's id: {}", saved.error().detail));
        }
    }

    const auto& server = send.credentials.server;
    const auto& user = send.credentials.user.id;
    // The newest record for this server, user and id has the same hash, so there is nothing to
    // send.
    if (const SentRecord* newest = state->newest(server, user, file_id); newest && newest->sha256 == sha256) {
        return send_outcome::AlreadySent{};
    }
    // The server already refused these exact bytes, so they count as sent instead of being offered
    // again.
    if (send.refused_sha256 == sha256) return send_outcome::AlreadySent{};

    GzipCompressor compressor(6);
    auto compressed = compressor.compress(*bytes);
    if (!compressed) return other(fmt::format("couldn't compress the file: {}", compressed.error().text));

    auto answer = send.api.store_character_data(send.credentials.token, file_id, *compressed);
    if (!answer) {
        const ApiError& error = answer.error();
        switch (error.kind) {
            case ApiError::Kind::Unreachable:
                return Failed{Failed::Kind::Unreachable, error.text(), {}, {}};
            case ApiError::Kind::NotSignedIn:
                // The token goes back with the outcome so the owner learns which token the server
                // refused.
                return Failed{Failed::Kind::NotSignedIn, error.text(), {}, send.credentials.token};
            case ApiError::Kind::Refused:
                return Failed{Failed::Kind::Refused, error.text(), sha256, {}};
        }
    }
    if (const auto* too_many = std::get_if<TooManyUploads>(&answer.value())) {
        return send_outcome::TooManyUploads{too_many->wait};
    }

    // The send time is this clock's wall time, taken after the server accepted the file.
    send_outcome::Sent sent{file_id, sha256, bytes->size(), send.clock->wall(), std::nullopt};
    // Read again just before recording: another agent may have written meanwhile.
    auto latest = read_character_data_state(send.state_file);
    if (latest) {
        // try_emplace leaves an id already present in the re-read file as it is.
        latest->ids.try_emplace(send.account, file_id);
        latest->add_sent(SentRecord{server, user, file_id, sha256, sent.size, seconds_since_epoch(sent.at)});
        if (auto saved = save_character_data_state(send.state_file, *latest); !saved) {
            sent.record_error = fmt::format("couldn't note what was sent: {}", saved.error().detail);
        }
    } else {
        // A failed record still returns Sent, because the server has the file; the text only
        // becomes the file's problem.
        sent.record_error = fmt::format("couldn't note what was sent: {}", latest.error().text());
    }
    return sent;
}

}  // namespace corvane
