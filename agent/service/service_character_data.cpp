// The service's side of the character data upload: what the part reads of
// the service, and where its notes and a refused token go.
#include "agent/service/service_impl.h"

namespace corvane {

void Service::Impl::start_character_data() {
    CharacterDataUpload::Host host{
        [this]() -> std::optional<std::filesystem::path> {
            if (!logs_folder) return std::nullopt;
            return logs_folder->logs_folder;
        },
        [this] { return settings.share_character_data; },
        [this]() -> std::optional<Credentials> {
            if (const auto* signed_in = std::get_if<sign_in::SignedInAs>(&sign_in)) return signed_in->credentials;
            return std::nullopt;
        },
        [this](const std::string& text) { note(text); },
        [this](const std::string& token) { handle_refused_sign_in(token); },
    };
    character_data = std::make_unique<CharacterDataUpload>(
        CharacterDataUpload::Options{api, config.config_folder.location, config.character_data_settle, config.clock},
        std::move(host));
}

void Service::Impl::mark_character_data_changed() { character_data->mark_changed(); }

}  // namespace corvane
