// Saves the support zip: about.txt and the two log files, every text
// redacted, built in memory and written under a ".part" name that is renamed
// over the chosen one, so a half-written zip never has that name. Runs on the
// caller's thread; the error says which step failed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "agent/app/support_bundle.h"
#include "agent/base/result.h"

namespace corvane {

// facts.files is filled here from logs (the current log, then the previous one).
Status save_support_zip(const std::filesystem::path& target, AboutFacts facts,
                        const std::vector<std::filesystem::path>& logs, const std::string& home_folder);

}  // namespace corvane
