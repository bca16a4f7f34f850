/*
 * Archives one log by gzip-copying it under a unique partial name, checking that the copy reads
 * back identical, renaming it onto the archive name, flushing the folder, and then removing the
 * log under a .removing marker. An archive already present under that name is accepted only if it
 * decodes to the log's exact bytes. Each step reports through job.observe, and job.quitting is
 * checked between reads so a pass can stop without touching the log. Results come back as
 * LogOutcome values rather than errors.
 */
#include "agent/archive/archive_log.h"

#include <fmt/format.h>

#include <thread>
#include <vector>

#include "agent/base/gzip_stream.h"
#include "agent/base/text.h"
#include "platform/file_facts.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "platform/read_file.h"

namespace corvane {

using namespace archive_outcome;

namespace {

// Why reading a file through stopped.
struct ReadStop {
    // Gone separates a file that vanished from other failures, since a vanished log is reported as
    // moved away; Quitting carries no text.
    enum class Kind { Gone, Quitting, Other };
    Kind kind = Kind::Other;
    std::string text;
};

// Reads a file (through a gzip decoder when asked) in reads of 1 MiB, counting
// what comes out. The quitting flag is read before each read.
Result<ByteCheck, ReadStop> read_through(const std::filesystem::path& path, bool gzip, const ArchiveJob& job,
                                         const std::function<void(std::uint64_t)>& progress = {}) {
    const auto stop_of = [](const platform::FileError& error) {
        return ReadStop{error.gone() ? ReadStop::Kind::Gone : ReadStop::Kind::Other, error.text};
    };
    auto file = platform::ReadFile::open(path);
    if (!file) return fail(stop_of(file.error()));
    std::vector<char> buffer(archive_read_size);
    std::optional<GzipDecoder> decoder;
    if (gzip) decoder.emplace();
    ByteCheck check;
    // With gzip, the decoder hands its decoded pieces to this sink, so the check covers the log's
    // bytes, not the compressed ones.
    const ByteSink count = [&](std::string_view bytes) {
        check.add(bytes);
        return Status{};
    };
    std::uint64_t offset = 0;
    for (;;) {
        // Checked before every read, so quitting stops even a large file within one 1 MiB read.
        if (job.quitting.load()) return fail(ReadStop{ReadStop::Kind::Quitting, {}});
        const auto read = file->read_at(offset, buffer.data(), buffer.size());
        if (read.error) return fail(stop_of(*read.error));
        if (read.count == 0) break;
        offset += read.count;
        const std::string_view bytes(buffer.data(), read.count);
        if (decoder) {
            if (auto fed = decoder->feed(bytes, count); !fed) return fail(ReadStop{ReadStop::Kind::Other, fed.error().text});
        } else {
            check.add(bytes);
        }
        // progress gets the offset in the file read, which for gzip counts compressed bytes, not
        // decoded ones.
        if (progress) progress(offset);
    }
    // A gzip stream that stops before its member's end is treated as cut off, not as a shorter
    // log.
    if (decoder && !decoder->at_member_end()) return fail(ReadStop{ReadStop::Kind::Other, "it is cut off"});
    return check;
}

bool log_gone(const std::filesystem::path& log) {
    auto facts = platform::file_facts(log);
    // Only a confirmed absence counts; any other error reading the facts gives false.
    return !facts && facts.error().gone();
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::filesystem::path partial_path_of(const std::filesystem::path& archive) {
    // The process id and a counter shared within the process make partial names distinct across
    // passes, e.g. log.txt.gz.4321-7.partial.
    static std::atomic<std::uint64_t> counter{0};
    auto partial = archive;
    partial += fmt::format(".{}-{}.partial", platform::process_id(), ++counter);
    return partial;
}

struct SeenFile {
    platform::FileIdentity identity;
    std::uint64_t size = 0;
    WallTime modified;
    bool operator==(const SeenFile&) const = default;
};

// Identity, size and write time together tell whether a file is still the one seen earlier; a
// missing path or a non-file gives none.
std::optional<SeenFile> seen_file(const std::filesystem::path& path) {
    auto facts = platform::file_facts(path);
    if (!facts || !facts->is_file) return std::nullopt;
    return SeenFile{facts->identity, facts->size, facts->modified};
}

// Takes the removal marker. Denied may be a marker of the same name whose
// deletion is still pending: that passes within moments.
std::optional<LogOutcome> claim(const ArchiveCandidate& log, const std::filesystem::path& marker) {
    // Exists means another pass holds the marker; Denied is retried every millisecond up to 100
    // times before failing.
    for (int attempt = 0;; ++attempt) {
        auto created = platform::OutputFile::create_new(marker);
        if (created) {
            // A marker that can't be closed is removed again so it doesn't block later passes.
            if (auto closed = created->close(); !closed) {
                remove_quietly(marker);
                return NotArchived{log.path, fmt::format("claiming it for removal: {}", closed.error().text)};
            }
            // No outcome means the claim succeeded and the caller goes on to the removal.
            return std::nullopt;
        }
        const auto& error = created.error();
        if (error.kind == platform::CreateError::Kind::Exists) return Claimed{log.path};
        if (error.kind != platform::CreateError::Kind::Denied || attempt >= 100) {
            return NotArchived{log.path, fmt::format("claiming it for removal: {}", error.text)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Removing the log once its archive holds it. log_check and archive_seen are
// known when this pass wrote the archive: the archive is then read again only
// if it is no longer the file that was read back.
LogOutcome remove_log(const ArchiveJob& job, const ArchiveCandidate& log, const std::filesystem::path& archive,
                      std::optional<ByteCheck> log_check, std::optional<SeenFile> archive_seen) {
    auto marker = log.path;
    marker += ".removing";
    if (auto refused = claim(log, marker)) return *refused;
    job.observe(ArchiveStep::Claimed, log, log.size);

    // Everything after the claim runs in this lambda so the marker is removed whichever outcome it
    // returns.
    const auto outcome = [&]() -> LogOutcome {
        auto now = candidate_facts(log.path);
        if (!now) {
            if (now.error().gone()) return MovedAway{log.path, archive};
            return NotArchived{log.path, now.error().text};
        }
        // Any difference in size, write time or key from the listed facts means the game touched
        // the log, so it stays.
        if (now->size != log.size || now->modified != log.modified || now->key != log.key) return Changed{log.path};
        const auto archive_now = seen_file(archive);
        const std::string no_longer =
            fmt::format("{} no longer holds the log (changed after it was written): the log is kept", path_text(archive));
        if (!archive_now) return NotArchived{log.path, no_longer};
        // When this pass didn't see the archive, or it is now another file, its decoded bytes are
        // compared with the log's again before the log goes.
        if (!archive_seen || *archive_seen != *archive_now) {
            // log_check is absent only when called through remove_archived_log; then the log
            // itself is read to obtain it.
            if (!log_check) {
                auto read = read_through(log.path, false, job);
                if (!read) {
                    if (read.error().kind == ReadStop::Kind::Quitting) return Quitting{log.path};
                    if (read.error().kind == ReadStop::Kind::Gone) return MovedAway{log.path, archive};
                    return NotArchived{log.path, read.error().text};
                }
                log_check = *read;
            }
            auto read_back = read_through(archive, true, job);
            if (!read_back && read_back.error().kind == ReadStop::Kind::Quitting) return Quitting{log.path};
            if (!read_back || *read_back != *log_check) return NotArchived{log.path, no_longer};
        }
        std::error_code error;
        // remove returns false without an error when the log no longer exists, which counts as
        // moved away.
        if (!std::filesystem::remove(log.path, error)) {
            if (!error) return MovedAway{log.path, archive};
            return NotRemoved{log.path, archive, error.message()};
        }
        job.observe(ArchiveStep::Deleted, log, log.size);
        return Archived{log.path, archive, log.size, archive_now->size};
    }();
    remove_quietly(marker);
    return outcome;
}

}  // namespace

std::filesystem::path archive_path_of(const std::filesystem::path& archive_folder, const std::filesystem::path& log) {
    auto name = log.filename();
    name += ".gz";
    return archive_folder / name;
}

LogOutcome remove_archived_log(const ArchiveJob& job, const ArchiveCandidate& log,
                               const std::filesystem::path& archive) {
    return remove_log(job, log, archive, std::nullopt, std::nullopt);
}

LogOutcome archive_log(const ArchiveJob& job, const ArchiveCandidate& log) {
    const auto archive = archive_path_of(job.archive_folder, log.path);

    // An archive of that name already: accepted only when it holds exactly this log.
    if (auto there = platform::file_facts(archive); there || !there.error().gone()) {
        auto read = read_through(log.path, false, job);
        if (!read) {
            if (read.error().kind == ReadStop::Kind::Quitting) return Quitting{log.path};
            if (read.error().kind == ReadStop::Kind::Gone) return MovedAway{log.path, std::nullopt};
            return NotArchived{log.path, read.error().text};
        }
        // The log's read length is compared before the archive is decoded, so a log that grew or
        // shrank is reported as changed.
        if (read->length != log.size) return Changed{log.path};
        auto existing = read_through(archive, true, job);
        if (!existing && existing.error().kind == ReadStop::Kind::Quitting) return Quitting{log.path};
        // The log's check and the archive's current facts go along, so remove_log reads the
        // archive again only if it has changed since.
        if (existing && *existing == *read) return remove_log(job, log, archive, *read, seen_file(archive));
        // A failed decode of the existing archive also lands here: that archive is never
        // overwritten.
        return NotArchived{log.path,
                           fmt::format("{} is already there and isn't a copy of it (left alone)", path_text(archive))};
    }

    auto source = platform::ReadFile::open(log.path);
    if (!source) {
        if (source.error().gone()) return MovedAway{log.path, std::nullopt};
        return NotArchived{log.path, source.error().text};
    }
    // A fresh partial name lets create_new refuse rather than overwrite a file already there.
    const auto partial = partial_path_of(archive);
    auto output = platform::OutputFile::create_new(partial);
    if (!output) return NotArchived{log.path, output.error().text};
    // give_up closes and removes the partial copy; the close result is ignored because the outcome
    // is already decided.
    const auto give_up = [&](LogOutcome outcome) {
        output->close().ok();
        remove_quietly(partial);
        return outcome;
    };

    GzipEncoder encoder(archive_level, archive_write_buffer);
    const ByteSink write = [&](std::string_view bytes) { return output->write(bytes); };
    std::vector<char> buffer(archive_read_size);
    ByteCheck copied;
    for (;;) {
        if (job.quitting.load()) return give_up(Quitting{log.path});
        // Reading at copied.length keeps the file offset and the count of copied bytes the same
        // number.
        const auto read = source->read_at(copied.length, buffer.data(), buffer.size());
        if (read.error) return give_up(NotArchived{log.path, read.error->text});
        if (read.count == 0) break;
        const std::string_view bytes(buffer.data(), read.count);
        copied.add(bytes);
        if (auto written = encoder.write(bytes, write); !written) return give_up(NotArchived{log.path, written.error().text});
        job.observe(ArchiveStep::Copying, log, copied.length);
    }
    // The game wrote to it after all: a copy of other bytes than the listed log is never kept.
    if (copied.length != log.size) return give_up(Changed{log.path});
    // The encoder's tail is written, then the data flushed to disk, then the file closed, in that
    // order; the first failure gives up.
    for (const auto& finish : {std::function<Status()>([&] { return encoder.finish(write); }),
                               std::function<Status()>([&] { return output->flush_to_disk(); }),
                               std::function<Status()>([&] { return output->close(); })}) {
        if (auto done = finish(); !done) return give_up(NotArchived{log.path, done.error().text});
    }
    job.observe(ArchiveStep::Written, log, copied.length);

    // The partial copy is decoded from disk and compared, length included, with the check of the
    // bytes copied.
    auto read_back = read_through(partial, true, job, [&](std::uint64_t at) {
        job.observe(ArchiveStep::ReadingBack, log, at);
    });
    if (!read_back) {
        const ReadStop& stop = read_back.error();
        if (stop.kind == ReadStop::Kind::Quitting) return give_up(Quitting{log.path});
        if (stop.kind == ReadStop::Kind::Gone) {
            // The partial copy is already gone, so nothing is removed; if the log went too, it was
            // moved away.
            if (log_gone(log.path)) return MovedAway{log.path, std::nullopt};
            return NotArchived{log.path, "reading the archive back: it's gone"};
        }
        if (log_gone(log.path)) return give_up(MovedAway{log.path, std::nullopt});
        return give_up(NotArchived{log.path, fmt::format("reading the archive back: {}", stop.text)});
    }
    if (*read_back != copied) return give_up(NotArchived{log.path, "the archive didn't read back the same as the log"});
    // Taken before the rename so remove_log can tell whether the named archive is still this file.
    const auto seen = seen_file(partial);
    job.observe(ArchiveStep::Checked, log, copied.length);

    if (job.quitting.load()) return give_up(Quitting{log.path});
    const auto naming_failed = [&](const std::string& error) {
        return give_up(NotArchived{log.path, fmt::format("naming the archive {}: {}", path_text(archive), error)});
    };
    if (auto named = platform::rename_over(partial, archive); !named) return naming_failed(named.error().text);
    // The name must be on the disk before the log leaves it.
    if (auto flushed = platform::flush_folder(job.archive_folder); !flushed) {
        // After the rename has succeeded, the archive stays even when the flush fails, so give_up
        // isn't used.
        return NotArchived{log.path, fmt::format("naming the archive {}: {}", path_text(archive), flushed.error().text)};
    }
    job.observe(ArchiveStep::Named, log, copied.length);
    // The copied bytes' check and the partial's facts go along, so remove_log can compare instead
    // of reading the archive again.
    return remove_log(job, log, archive, copied, seen);
}

}  // namespace corvane
