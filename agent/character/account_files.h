// The addon's record of the player's characters: one file per game account,
// WTF/Account/<account>/SavedVariables/Corvane.lua in the game's _retail_
// folder. The account folder's name stays on this computer: it keys the
// local state and is shown to the player here, but never goes to the server
// or into a note.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

struct AccountFile {
    std::string account;  // the folder's name as text, anything not Unicode replaced by U+FFFD
    std::filesystem::path path;
    bool operator==(const AccountFile&) const = default;
};

// The folder of the game's accounts (WTF/Account beside the logs folder),
// its names spelled as on the disk where it is there.
std::filesystem::path accounts_folder(const std::filesystem::path& logs_folder);

// The account files of the game whose logs folder this is, ordered by account
// name. A folder that can't be listed gives none; links to folders and a
// folder named SavedVariables are not accounts.
std::vector<AccountFile> list_account_files(const std::filesystem::path& logs_folder);

}  // namespace corvane
