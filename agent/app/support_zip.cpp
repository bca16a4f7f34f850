/*
 * Writes the support zip. save_support_zip reads each log, redacts it and records its name and
 * size in the facts. about.txt is then built from those facts and goes first among the entries.
 * zip_in_memory builds the archive in a libzip buffer source. The bytes are written to the target
 * with ".part" added and then renamed over the target.
 */
#include "agent/app/support_zip.h"

#include <fmt/format.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

#include "agent/base/text.h"
#include "platform/files.h"

namespace corvane {

namespace {

struct ZipEntry {
    std::string name;
    std::string text;
};

// The zip's entries stamped with the moment of saving; 1980-01-01 00:00,
// zip's first moment, when the moment can't be stored.
std::time_t zip_time(WallTime saved) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(saved.time_since_epoch()).count();
    constexpr long long zip_epoch = 315532800;  // 1980-01-01T00:00:00Z
    // Moments before the zip epoch are raised to it. For example, a saved moment of 0 seconds
    // gives 315532800.
    return static_cast<std::time_t>(seconds < zip_epoch ? zip_epoch : seconds);
}

Result<std::string> zip_in_memory(const std::vector<ZipEntry>& entries, std::time_t stamp) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source; zip_close writes the whole archive into it.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) return fail_text(fmt::format("couldn't make the zip: {}", zip_error_strerror(&error)));
    // The extra reference keeps the buffer alive after zip_close, which would otherwise free its
    // source. The unique_ptr drops that reference on every return.
    zip_source_keep(buffer);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, zip_source_free);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) return fail_text(fmt::format("couldn't make the zip: {}", zip_error_strerror(&error)));
    // The message is copied before zip_discard, because the text belongs to the archive.
    // zip_discard closes the archive without writing anything.
    auto failed = [&](zip_t* zip) {
        std::string text = zip_strerror(zip);
        zip_discard(zip);
        return fail_text(fmt::format("couldn't make the zip: {}", text));
    };
    for (const auto& entry : entries) {
        // With freep 0, libzip neither copies nor frees the text. The entries must therefore
        // outlive zip_close, which is when their data is read.
        zip_source_t* source = zip_source_buffer(archive, entry.text.data(), entry.text.size(), 0);
        if (!source) return failed(archive);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add did not take stays the caller's to free.
            zip_source_free(source);
            return failed(archive);
        }
        if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 6) < 0 ||
            zip_file_set_mtime(archive, index, stamp, 0) < 0) {
            return failed(archive);
        }
    }
    if (zip_close(archive) < 0) return failed(archive);
    zip_stat_t stat;
    // After closing, the buffer holds the finished archive. It is measured, then opened for
    // reading.
    if (zip_source_stat(buffer, &stat) < 0 || zip_source_open(buffer) < 0) {
        return fail_text(fmt::format("couldn't make the zip: {}", zip_error_strerror(zip_source_error(buffer))));
    }
    std::string bytes(stat.size, '\0');
    // The whole archive is read in a single call, and a short read counts as a failure.
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        return fail_text(fmt::format("couldn't make the zip: {}", zip_error_strerror(zip_source_error(buffer))));
    }
    return bytes;
}

}  // namespace

Status save_support_zip(const std::filesystem::path& target, AboutFacts facts,
                        const std::vector<std::filesystem::path>& logs, const std::string& home_folder) {
    // Slot 0 is kept for about.txt, which can only be written once every log's size is known.
    std::vector<ZipEntry> entries(1);
    for (const auto& path : logs) {
        auto read = platform::read_whole_file(path);
        if (!read) return fail_text(fmt::format("couldn't read {}: {}", path_text(path), read.error().text));
        // The fixed name is used only for a path that has no file name.
        std::string name = path.has_filename() ? path_text(path.filename()) : std::string("corvane-tray.log");
        // A read that succeeds with no content means the file is not there. It is listed as such
        // and gets no entry of its own.
        if (!*read) {
            facts.files.push_back({name, std::nullopt});
            continue;
        }
        std::string text = redact(**read, home_folder);
        // The size recorded is that of the redacted text, which is the text that goes into the
        // zip.
        facts.files.push_back({name, text.size()});
        entries.push_back({std::move(name), std::move(text)});
    }
    // about.txt is redacted too, so the paths named in the facts show the home as "~".
    entries[0] = {"about.txt", redact(about_text(facts), home_folder)};
    auto zip = zip_in_memory(entries, zip_time(facts.saved));
    if (!zip) return fail(zip.error());

    std::filesystem::path part = target;
    part += ".part";
    std::error_code ignored;
    // Any leftover part file is removed before the new one is written.
    std::filesystem::remove(part, ignored);
    Status written = platform::write_new_file(part, *zip, platform::FileAccess::Default);
    // The rename runs only after a complete write, so the target is only ever replaced by a whole
    // zip. On any failure the part file is removed.
    if (written) written = platform::rename_over(part, target);
    if (!written) {
        std::filesystem::remove(part, ignored);
        return fail_text(fmt::format("couldn't save {}: {}", path_text(target), written.error().text));
    }
    return {};
}

}  // namespace corvane
