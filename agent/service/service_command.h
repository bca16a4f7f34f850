// A request from a front end to the agent service. Commands have no reply:
// their effects show in the next ServiceStatus and in the notes.
#pragma once

#include <filesystem>
#include <variant>
#include <vector>

#include "agent/logs/visibility.h"

namespace corvane {

namespace command {

struct SignIn {};
struct CancelSignIn {};
struct OpenApproval {};
struct SignOut {};
struct SetUploading {
    bool on;
};
struct SetLogsFolder {
    std::filesystem::path folder;
};
struct FindAutomatically {};
struct LookAgain {};
struct InstallAddon {};
struct DeclineAddon {};
struct SetArchiving {
    bool on;
};
struct SetSetupCheck {
    bool on;
};
struct SetCharacterData {
    bool on;
};
struct SetWelcomed {};
struct ListOlderLogs {
    std::vector<std::filesystem::path> extra_files;
};
struct UploadOlderLogs {
    std::vector<std::filesystem::path> files;
    bool carry_on = false;
    Visibility visibility = Visibility::Party;
};
struct CancelOlderLogs {};
struct Quit {};

}  // namespace command

using ServiceCommand =
    std::variant<command::SignIn, command::CancelSignIn, command::OpenApproval, command::SignOut,
                 command::SetUploading, command::SetLogsFolder, command::FindAutomatically, command::LookAgain,
                 command::InstallAddon, command::DeclineAddon, command::SetArchiving, command::SetSetupCheck,
                 command::SetCharacterData, command::SetWelcomed, command::ListOlderLogs, command::UploadOlderLogs,
                 command::CancelOlderLogs, command::Quit>;

}  // namespace corvane
