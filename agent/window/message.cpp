/*
 * Maps each Message alternative to the tag the page uses and to a name for the log, writes
 * messages as JSON and reads them back strictly. kind_names is indexed by the variant's index, so
 * message_kind, message_name and parse_message all rely on its rows staying in the variant's
 * order. Parsing finds the tag's index and builds that alternative with default values through
 * default_of. It then asks extra_key for the one key this kind may carry, checks the number of
 * keys, and fills that field only after its type check passes.
 */
#include "agent/window/message.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include <fmt/format.h>

#include "agent/base/json_text.h"
#include "agent/base/overloaded.h"

namespace corvane {

namespace {

// One row per Message alternative: the tag the page sends, and the type name the log prints.
struct KindNames {
    const char* kind;
    const char* variant;
};

// In the order of the Message variant.
constexpr std::array<KindNames, std::variant_size_v<Message>> kind_names{{
    {"ready", "Ready"},
    {"signIn", "SignIn"},
    {"openApproval", "OpenApproval"},
    {"cancelSignIn", "CancelSignIn"},
    {"signOut", "SignOut"},
    {"keepSignedIn", "KeepSignedIn"},
    {"changeFolder", "ChangeFolder"},
    {"findAutomatically", "FindAutomatically"},
    {"lookAgain", "LookAgain"},
    {"installAddon", "InstallAddon"},
    {"declineAddon", "DeclineAddon"},
    {"setArchiving", "SetArchiving"},
    {"setStartAtLogin", "SetStartAtLogin"},
    {"setSetupCheck", "SetSetupCheck"},
    {"setCharacterData", "SetCharacterData"},
    {"openLiveSession", "OpenLiveSession"},
    {"chooseLogs", "ChooseLogs"},
    {"toggleLog", "ToggleLog"},
    {"tickAll", "TickAll"},
    {"tickNone", "TickNone"},
    {"setVisibility", "SetVisibility"},
    {"uploadLogs", "UploadLogs"},
    {"cancelUpload", "CancelUpload"},
    {"carryOn", "CarryOn"},
    {"startAfresh", "StartAfresh"},
    {"openUploadSession", "OpenUploadSession"},
    {"setAutoUpdate", "SetAutoUpdate"},
    {"checkForUpdates", "CheckForUpdates"},
    {"installUpdate", "InstallUpdate"},
    {"quit", "Quit"},
    {"close", "Close"},
}};

// SetArchiving, SetStartAtLogin, SetSetupCheck, SetCharacterData and SetAutoUpdate have a bool
// member named on, so each visit below handles all five in one branch.
template <class T>
concept HasOn = requires(T t) { t.on; };

// The key a kind carries beside "kind", if any.
const char* extra_key(const Message& message) {
    // For types with on, the constrained lambda is chosen over the generic one. ToggleLog and
    // SetVisibility match their own overloads exactly, so the generic lambda catches only kinds
    // with no extra key.
    return std::visit(Overloaded{
                          []<HasOn T>(const T&) -> const char* { return "on"; },
                          [](const message::ToggleLog&) -> const char* { return "id"; },
                          [](const message::SetVisibility&) -> const char* { return "visibility"; },
                          [](const auto&) -> const char* { return nullptr; },
                      },
                      message);
}

// Exactly 16 characters from 0-9 and a-f. Capitals are refused, so "ABCDEF0123456789" fails.
bool is_log_id(const std::string& id) {
    return id.size() == 16 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Builds the alternative at an index known only at run time. The fold makes one comparison per
// alternative, and || stops at the first match, which emplaces a value-initialised alternative. An
// index out of range leaves the default-constructed first alternative, Ready.
template <std::size_t... I>
Message default_of(std::size_t index, std::index_sequence<I...>) {
    Message result;
    ((index == I ? (result.emplace<I>(), true) : false) || ...);
    return result;
}

}  // namespace

std::string_view message_kind(const Message& message) { return kind_names[message.index()].kind; }

std::string message_name(const Message& message) {
    const char* name = kind_names[message.index()].variant;
    return std::visit(Overloaded{
                          [&]<HasOn T>(const T& m) { return fmt::format("{} {{ on: {} }}", name, m.on); },
                          [&](const message::ToggleLog& m) { return fmt::format("{} {{ id: \"{}\" }}", name, m.id); },
                          [&](const message::SetVisibility& m) {
                              // The lookup relies on Visibility's values being 0, 1 and 2, in the
                              // order of these names.
                              constexpr std::array<const char*, 3> names{"Party", "Private", "Public"};
                              return fmt::format("{} {{ visibility: {} }}", name,
                                                 names[static_cast<std::size_t>(m.visibility)]);
                          },
                          [&](const auto&) { return std::string(name); },
                      },
                      message);
}

std::string message_json(const Message& message) { return json_wire_text(message_value(message)); }

Json message_value(const Message& message) {
    Json json = Json::object();
    json["kind"] = std::string(message_kind(message));
    std::visit(Overloaded{
                   [&]<HasOn T>(const T& m) { json["on"] = m.on; },
                   [&](const message::ToggleLog& m) { json["id"] = m.id; },
                   [&](const message::SetVisibility& m) { json["visibility"] = visibility_word(m.visibility); },
                   [](const auto&) {},
               },
               message);
    return json;
}

Result<Message> parse_message(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return fail(parsed.error());
    const Json& json = *parsed;
    if (!json.is_object()) return fail_text("it isn't a JSON object");
    const auto kind_field = json.find("kind");
    if (kind_field == json.end() || !kind_field->is_string()) return fail_text("it has no \"kind\" text");
    const auto& kind = kind_field->get_ref<const std::string&>();
    // kind_names.size() marks "not found". The loop doesn't stop at a match, so with distinct tags
    // the result is the one matching row.
    std::size_t index = kind_names.size();
    for (std::size_t i = 0; i < kind_names.size(); ++i) {
        if (kind == kind_names[i].kind) index = i;
    }
    if (index == kind_names.size()) return fail_text("its \"kind\" isn't one the window sends");
    Message message = default_of(index, std::make_index_sequence<std::variant_size_v<Message>>{});
    const char* key = extra_key(message);
    // Counting first refuses extra keys before any value is read. For example,
    // {"kind":"close","on":true} fails here, and so does {"kind":"toggleLog"}.
    if (json.size() != (key ? 2u : 1u)) {
        return fail_text(key ? fmt::format("a \"{}\" message has the keys \"kind\" and \"{}\" only", kind, key)
                             : fmt::format("a \"{}\" message has the key \"kind\" only", kind));
    }
    if (!key) return message;
    const auto value = json.find(key);
    // Reached only with two keys where the second isn't the expected one, for example
    // {"kind":"toggleLog","name":"x"}.
    if (value == json.end()) return fail_text(fmt::format("a \"{}\" message needs \"{}\"", kind, key));
    // The visitor returns nothing and records a failure here instead. A field keeps its default
    // until its value passes the check.
    std::optional<Error> error;
    std::visit(Overloaded{
                   [&]<HasOn T>(T& m) {
                       if (value->is_boolean()) m.on = value->get<bool>();
                       else error = Error{"\"on\" must be true or false"};
                   },
                   [&](message::ToggleLog& m) {
                       // get_ref checks the id without copying it; the copy is taken only once the
                       // id passes.
                       if (value->is_string() && is_log_id(value->get_ref<const std::string&>())) {
                           m.id = value->get<std::string>();
                       } else {
                           error = Error{"\"id\" must be 16 lower-case hexadecimal digits"};
                       }
                   },
                   [&](message::SetVisibility& m) {
                       // A value that isn't text goes straight to nullopt, and
                       // visibility_from_word decides which words are accepted.
                       const auto visibility =
                           value->is_string() ? visibility_from_word(value->get_ref<const std::string&>()) : std::nullopt;
                       if (visibility) m.visibility = *visibility;
                       else error = Error{"\"visibility\" must be \"party\", \"private\" or \"public\""};
                   },
                   [](auto&) {},
               },
               message);
    if (error) return fail(*error);
    return message;
}

}  // namespace corvane
