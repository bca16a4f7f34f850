#include "agent/service/character_data_part.h"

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
    : upload_(CharacterDataUpload::Options{std::move(api), context.config().config_folder.location,
                                           context.config().character_data_settle, context.config().clock},
              host_of(context)) {}

std::optional<Instant> CharacterDataPart::due() const { return upload_.due(stepped_at_); }

void CharacterDataPart::step(Instant now) {
    stepped_at_ = now;
    if (const auto due = upload_.due(now); due && *due <= now) upload_.step(now);
}

}  // namespace corvane
