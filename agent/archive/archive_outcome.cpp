/*
 * Turns a pass's results into log lines: each leftover removed, a busy folder, a failed look, then
 * one note per log outcome, in that order. A note carries a notice key only for not removed,
 * claimed, not archived, busy and couldn't look, built from the kind and its subject, so repeats
 * of the same kind and subject share a key. Also gives an outcome's log path, its failure text,
 * and sizes in kilobytes rounded up.
 */
#include "agent/archive/archive_outcome.h"

#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/base/text.h"

namespace corvane {

namespace {

// The kind and the subject joined by a newline, e.g. "claimed", a newline, then the log's path, so
// keys differ when either part differs.
std::string notice_key(std::string_view kind, std::string_view about) { return fmt::format("{}\n{}", kind, about); }

PassNote log_note(const LogOutcome& outcome) {
    using namespace archive_outcome;
    return std::visit(
        Overloaded{
            [](const Archived& o) -> PassNote {
                // Sizes are whole kilobytes rounded up, so a 1-byte archive shows as 1 KB.
                return {fmt::format("archived {} into {} ({} KB, {} KB compressed)", path_text(o.log),
                                    path_text(o.archive), kilobytes_rounded_up(o.log_size),
                                    kilobytes_rounded_up(o.archive_size)),
                        std::nullopt};
            },
            [](const NotRemoved& o) -> PassNote {
                return {fmt::format("archived {} into {}, but it can't be removed ({}): another program may have it "
                                    "open; trying again later",
                                    path_text(o.log), path_text(o.archive), o.error),
                        notice_key("not removed", path_text(o.log))};
            },
            [](const Changed& o) -> PassNote {
                return {fmt::format("{} changed while it was being archived: left alone", path_text(o.log)),
                        std::nullopt};
            },
            [](const MovedAway& o) -> PassNote {
                // checked_copy is set when remove_log found the log gone after the archive
                // existed; without it there is no copy to name.
                if (!o.checked_copy) {
                    return {fmt::format("{} was moved out of the logs folder (or deleted) by another program, such as "
                                        "Raider.IO's client, before it was archived: left to it",
                                        path_text(o.log)),
                            std::nullopt};
                }
                return {fmt::format("{} was moved out of the logs folder (or deleted) by another program, such as "
                                    "Raider.IO's client, while it was being archived: left to it; {} holds a checked "
                                    "copy",
                                    path_text(o.log), path_text(*o.checked_copy)),
                        std::nullopt};
            },
            [](const Claimed& o) -> PassNote {
                return {fmt::format("another pass is removing {} (or one stopped doing so; its marker is cleaned up "
                                    "later): left alone",
                                    path_text(o.log)),
                        notice_key("claimed", path_text(o.log))};
            },
            [](const NotArchived& o) -> PassNote {
                return {fmt::format("couldn't archive {}: {}; trying again later", path_text(o.log), o.error),
                        notice_key("not archived", path_text(o.log))};
            },
            [](const Quitting& o) -> PassNote {
                return {fmt::format("archiving {} stopped (quitting): the log is untouched", path_text(o.log)),
                        std::nullopt};
            },
        },
        outcome);
}

}  // namespace

const std::filesystem::path& outcome_log(const LogOutcome& outcome) {
    // Every alternative has a log member, so the generic lambda returns a reference into the
    // variant itself.
    return std::visit([](const auto& o) -> const std::filesystem::path& { return o.log; }, outcome);
}

std::optional<std::string> outcome_failure(const LogOutcome& outcome) {
    // Only NotArchived and NotRemoved count as failures; Archived, Changed, MovedAway, Claimed and
    // Quitting give none.
    if (const auto* o = std::get_if<archive_outcome::NotArchived>(&outcome)) return o->error;
    if (const auto* o = std::get_if<archive_outcome::NotRemoved>(&outcome)) return o->error;
    return std::nullopt;
}

std::vector<PassNote> pass_notes(const PassOutcome& outcome) {
    std::vector<PassNote> notes;
    for (const auto& leftover : outcome.leftovers_removed) {
        notes.push_back({fmt::format("removed {}, left by archiving that didn't finish", path_text(leftover)),
                         std::nullopt});
    }
    if (outcome.busy) {
        // The busy and couldn't-look notes key on their whole text, so a different error gives a
        // different key.
        const std::string text = "another Corvane is archiving this logs folder: leaving it to that one";
        notes.push_back({text, notice_key("busy", text)});
    }
    if (outcome.error) {
        const std::string text = fmt::format("couldn't look for logs to archive: {}", *outcome.error);
        notes.push_back({text, notice_key("couldn't look", text)});
    }
    for (const auto& log : outcome.logs) notes.push_back(log_note(log));
    return notes;
}

// Integer division plus one for any remainder: 1024 bytes give 1, 1025 give 2, and 0 gives 0.
std::uint64_t kilobytes_rounded_up(std::uint64_t bytes) { return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0); }

}  // namespace corvane
