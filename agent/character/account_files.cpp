#include "agent/character/account_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "agent/base/text.h"
#include "agent/game/game_files.h"

namespace corvane {

std::filesystem::path accounts_folder(const std::filesystem::path& logs_folder) {
    return child_ignoring_case(child_ignoring_case(logs_folder.parent_path(), "WTF"), "Account");
}

std::vector<AccountFile> list_account_files(const std::filesystem::path& logs_folder) {
    namespace fs = std::filesystem;
    const fs::path accounts = accounts_folder(logs_folder);
    std::vector<AccountFile> files;
    std::error_code error;
    fs::directory_iterator entries(accounts, error);
    if (error) return files;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code kind_error;
        // symlink_status: a link to a folder is not an account.
        if (!fs::is_directory(entries->symlink_status(kind_error))) continue;
        const std::string name = path_text(entries->path().filename());
        if (to_lower_ascii(name) == "savedvariables") continue;
        const auto saved = find_child_ignoring_case(entries->path(), "SavedVariables");
        if (!saved) continue;
        const auto file = find_child_ignoring_case(*saved, "Corvane.lua");
        if (!file || !fs::is_regular_file(*file, kind_error)) continue;
        files.push_back({name, *file});
    }
    if (error) return {};
    std::sort(files.begin(), files.end(), [](const AccountFile& a, const AccountFile& b) {
        return a.account != b.account ? a.account < b.account : a.path < b.path;
    });
    // Two folder names that differ only in bytes that aren't Unicode read as
    // the same text; each keeps a name of its own, so that they never share an id.
    std::string previous;
    size_t same = 0;
    for (auto& file : files) {
        same = file.account == previous ? same + 1 : 1;
        previous = file.account;
        if (same > 1) file.account += fmt::format(" ({})", same);
    }
    return files;
}

}  // namespace corvane
