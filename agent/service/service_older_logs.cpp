// The older-logs part in the service: told the logs folder, the sign-in and
// the season before each command and step, stepped with the others.
#include "agent/service/service_impl.h"

namespace corvane {

void Service::Impl::tell_older_logs() {
    older_logs.set_logs_folder(logs_folder ? std::optional(logs_folder->logs_folder) : std::nullopt);
    if (const auto* signed_in = std::get_if<sign_in::SignedInAs>(&sign_in)) {
        const Credentials& credentials = signed_in->credentials;
        older_logs.set_signed_in(
            OlderLogsPart::SignedIn{credentials.server, credentials.token, credentials.user.id});
    } else {
        older_logs.set_signed_in(std::nullopt);
    }
    older_logs.set_season_start(season_start);
}

void Service::Impl::step_older_logs(Instant now) {
    tell_older_logs();
    older_logs.step(now);
}

void Service::Impl::choose_older_logs(const std::vector<std::filesystem::path>& extra_files) {
    tell_older_logs();
    older_logs.choose(extra_files);
}

void Service::Impl::relist_older_logs() {
    tell_older_logs();
    if (older_logs.listed()) older_logs.relist();
}

void Service::Impl::upload_older_logs(const command::UploadOlderLogs& request) {
    tell_older_logs();
    older_logs.upload(request);
}

void Service::Impl::cancel_older_logs() { older_logs.cancel(); }

void Service::Impl::stop_older_logs(bool signed_out) { older_logs.stop(signed_out); }

}  // namespace corvane
