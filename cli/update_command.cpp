/*
 * Runs one update check against the built-in site and keys. No newer version exits 0. A newer one
 * is downloaded and verified, and exits with exit_update_found. Any failure of the check or of the
 * download prints one line on the error stream and exits 1.
 */
#include "cli/update_command.h"

#include <fmt/format.h>

#include "agent/api/user_agent.h"
#include "agent/base/build_settings.h"
#include "agent/base/overloaded.h"
#include "agent/update/update_build_settings.h"
#include "agent/update/update_check.h"

namespace corvane::cli {

int update_check_command(const CliContext& context) {
    const UpdateSite site = built_in_update_site(context.env, user_agent(false));
    const TrustedKeys keys = read_trusted_keys(built_in_update_keys());
    // Both failure points share this one message and status.
    const auto failed = [&](const Error& error) {
        context.err << fmt::format("the update check failed: {}\n", error.text);
        return exit_failed;
    };

    auto checked = check_for_update(site, program_version, keys);
    if (!checked) return failed(checked.error());
    return std::visit(
        Overloaded{
            [&](const check_outcome::NoNewerVersion&) {
                context.out << fmt::format("no newer version of Corvane: {} is up to date\n", program_version);
                return exit_ok;
            },
            [&](const check_outcome::NewerVersion& newer) {
                // Flushed so that the line shows before the download starts.
                context.out << fmt::format("Corvane {} is out: downloading it\n", newer.version) << std::flush;
                auto verified = download_and_verify(site, newer.entry, newer.version, keys);
                if (!verified) return failed(verified.error());
                context.out << fmt::format("Corvane {} downloaded, and its signature checked ({}, {} bytes)\n",
                                           verified->version, verified->file_name, verified->bytes.size());
                // The verified bytes are dropped when this branch returns, so only the printed
                // report is left.
                return exit_update_found;
            },
        },
        checked.value());
}

}  // namespace corvane::cli
