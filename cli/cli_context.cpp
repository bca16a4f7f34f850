/*
 * Gives commands the config folder, credentials folder and server address, reporting on the error
 * stream when one is missing, and writes whole log lines for several threads at once.
 */
#include "cli/cli_context.h"

#include "agent/process/log_line.h"
#include "agent/process/start_environment.h"

namespace corvane::cli {

namespace {

// Shared by both folder kinds: a folder without a location means this system has none, and the
// same message is said for either.
template <class Folder>
std::optional<Folder> folder_or_say(const CliContext& context, Folder folder) {
    if (folder.location) return folder;
    context.err << no_config_folder_text() << "\n";
    return std::nullopt;
}

}  // namespace

std::optional<ConfigFolder> config_folder_or_say(const CliContext& context) {
    return folder_or_say(context, resolve_config_folder(context.env));
}

std::optional<CredentialsFolder> credentials_folder_or_say(const CliContext& context) {
    return folder_or_say(context, resolve_credentials_folder(context.env));
}

std::optional<std::string> server_or_say(const CliContext& context) {
    auto server = server_address(context.env);
    if (server) return std::move(server.value());
    context.err << "corvane-agent: " << server.error().text << "\n";
    return std::nullopt;
}

void LineWriter::write(std::string_view message) {
    // The line is formatted outside the lock. Only the write and flush hold it, so lines from
    // different threads never interleave.
    const std::string line =
        stamp_ == LineStamp::Time ? format_log_line(clock_->wall(), message) : format_unstamped_log_line(message);
    std::lock_guard lock(mutex_);
    stream_ << line << std::flush;
}

}  // namespace corvane::cli
