/*
 * Connects CharacterDataUpload to the service. host_of hands the upload lambdas that read the logs
 * folder, the sharing switch and the credentials from the context at each call. step feeds the
 * upload the changes its folder watch sees. The watch is wanted only while sharing is on, a logs
 * folder is known and the player is signed in.
 */
#include "agent/service/character_data_part.h"

#include "agent/character/account_files.h"

namespace corvane {

namespace {

CharacterDataUpload::Host host_of(PartContext& context) {
    return CharacterDataUpload::Host{
        [&context]() -> std::optional<std::filesystem::path> {
            if (!context.logs_folder()) return std::nullopt;
            return context.logs_folder()->logs_folder;
        },
        [&context] { return context.settings().share_character_data; },
        [&context]() -> std::optional<Credentials> {
            // Credentials exist only while signed in; any other sign-in state gives none.
            if (const auto* signed_in = std::get_if<sign_in::SignedInAs>(&context.sign_in())) {
                return signed_in->credentials;
            }
            return std::nullopt;
        },
        [&context](const std::string& text) { context.note(text); },
        [&context](const std::string& token) { context.sign_in_refused(token); },
    };
}

}  // namespace

CharacterDataPart::CharacterDataPart(PartContext& context, ApiClient api)
    : context_(context),
      watch_(context, CharacterDataUpload::rescan_interval),
      upload_(CharacterDataUpload::Options{std::move(api), context.config().config_folder.location,
                                           context.config().character_data_settle, context.config().clock},
              host_of(context)) {}

std::optional<Instant> CharacterDataPart::due() const {
    // The earlier of the upload's and the watch's times. The upload's wait is counted from the
    // last step, not from the moment of asking.
    auto earliest = upload_.due(stepped_at_);
    keep_earliest(earliest, watch_.due());
    return earliest;
}

void CharacterDataPart::step(Instant now) {
    stepped_at_ = now;
    // A change the watch saw, or a watch that just began, makes the upload look again. set_watched
    // tells it whether the watch sees every change.
    if (watch_.keep(now, folder_to_watch())) upload_.mark_changed();
    upload_.set_watched(watch_.complete());
    // The upload itself steps only once its own time has come.
    if (const auto due = upload_.due(now); due && *due <= now) upload_.step(now);
}

std::optional<std::filesystem::path> CharacterDataPart::folder_to_watch() {
    const auto& logs = context_.logs_folder();
    if (context_.settings().share_character_data != true || !logs ||
        !std::holds_alternative<sign_in::SignedInAs>(context_.sign_in())) {
        return std::nullopt;
    }
    // The accounts' folder is looked up again only when the logs folder changes.
    if (!accounts_of_ || accounts_of_->first != logs->logs_folder) {
        accounts_of_.emplace(logs->logs_folder, accounts_folder(logs->logs_folder));
    }
    return accounts_of_->second;
}

}  // namespace corvane
