// What the settings page sends back: the Message a control of the view
// carries. The tray writes messages into every view and reads them back
// from the page, where anything may arrive, so reading is strict: a JSON
// object tagged by "kind" with exactly the keys its kind has.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "agent/base/json_text.h"
#include "agent/base/result.h"
#include "agent/logs/visibility.h"

namespace corvane {

namespace message {
struct Ready { bool operator==(const Ready&) const = default; };
struct SignIn { bool operator==(const SignIn&) const = default; };
struct OpenApproval { bool operator==(const OpenApproval&) const = default; };
struct CancelSignIn { bool operator==(const CancelSignIn&) const = default; };
// The first asks, and the second, from the question's own button, signs out.
struct SignOut { bool operator==(const SignOut&) const = default; };
struct KeepSignedIn { bool operator==(const KeepSignedIn&) const = default; };
struct ChangeFolder { bool operator==(const ChangeFolder&) const = default; };
struct FindAutomatically { bool operator==(const FindAutomatically&) const = default; };
struct LookAgain { bool operator==(const LookAgain&) const = default; };
struct InstallAddon { bool operator==(const InstallAddon&) const = default; };
struct DeclineAddon { bool operator==(const DeclineAddon&) const = default; };
struct SetArchiving { bool on = false; bool operator==(const SetArchiving&) const = default; };
struct SetStartAtLogin { bool on = false; bool operator==(const SetStartAtLogin&) const = default; };
struct SetSetupCheck { bool on = false; bool operator==(const SetSetupCheck&) const = default; };
struct SetCharacterData { bool on = false; bool operator==(const SetCharacterData&) const = default; };
struct OpenLiveSession { bool operator==(const OpenLiveSession&) const = default; };
struct ChooseLogs { bool operator==(const ChooseLogs&) const = default; };
struct ToggleLog { std::string id; bool operator==(const ToggleLog&) const = default; };
struct TickAll { bool operator==(const TickAll&) const = default; };
struct TickNone { bool operator==(const TickNone&) const = default; };
struct SetVisibility { Visibility visibility = Visibility::Party; bool operator==(const SetVisibility&) const = default; };
struct UploadLogs { bool operator==(const UploadLogs&) const = default; };
struct CancelUpload { bool operator==(const CancelUpload&) const = default; };
struct CarryOn { bool operator==(const CarryOn&) const = default; };
struct StartAfresh { bool operator==(const StartAfresh&) const = default; };
struct OpenUploadSession { bool operator==(const OpenUploadSession&) const = default; };
struct SetAutoUpdate { bool on = false; bool operator==(const SetAutoUpdate&) const = default; };
struct CheckForUpdates { bool operator==(const CheckForUpdates&) const = default; };
struct InstallUpdate { bool operator==(const InstallUpdate&) const = default; };
// Quit Corvane: offered by the window where no icon shows the menu.
struct Quit { bool operator==(const Quit&) const = default; };
struct Close { bool operator==(const Close&) const = default; };
}  // namespace message

using Message = std::variant<
    message::Ready, message::SignIn, message::OpenApproval, message::CancelSignIn, message::SignOut, message::KeepSignedIn,
    message::ChangeFolder, message::FindAutomatically, message::LookAgain, message::InstallAddon,
    message::DeclineAddon, message::SetArchiving, message::SetStartAtLogin, message::SetSetupCheck,
    message::SetCharacterData, message::OpenLiveSession, message::ChooseLogs, message::ToggleLog, message::TickAll,
    message::TickNone, message::SetVisibility, message::UploadLogs, message::CancelUpload, message::CarryOn,
    message::StartAfresh, message::OpenUploadSession, message::SetAutoUpdate, message::CheckForUpdates,
    message::InstallUpdate, message::Quit, message::Close>;

// "setArchiving": the tag the page sees.
std::string_view message_kind(const Message& message);

// The message as the log names it: "SetArchiving { on: true }", "Close".
std::string message_name(const Message& message);

// {"kind":"setArchiving","on":false}: compact, the tag first.
std::string message_json(const Message& message);
Json message_value(const Message& message);

// Reads one message from the page. The error says what was wrong (not JSON,
// no kind, an unknown kind, a missing, extra or mistyped key) and never
// quotes the text.
Result<Message> parse_message(std::string_view text);

}  // namespace corvane
