// What the support zip holds, before it is zipped: about.txt, the log files'
// names, the proposed file name, and the redaction that takes the home folder
// and game account names out of every text. Pure; the zip itself and the
// files are the front end's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/app/menu_model.h"
#include "agent/base/clock.h"
#include "agent/service/service_status.h"

namespace corvane {

// Game account names after "WTF/Account/" become "<account>"; the home
// folder, where a whole path component of it ends, becomes "~". Letters are
// compared without case and "\" counts as "/".
std::string redact(std::string_view text, std::string_view home);

// "Corvane-logs-0.10.0-20250131-1804.zip", at the moment of saving (UTC).
std::string support_zip_name(std::string_view version, WallTime saved);

// One log file as about.txt lists it: its entry name and redacted size, or
// not there.
struct BundledFile {
    std::string name;
    std::optional<std::uint64_t> size;  // none: the file isn't there
};

struct AboutFacts {
    TrayInputs inputs;
    const ServiceStatus* status = nullptr;  // none until the service's first
    WallTime saved;
    std::string system;  // "linux x86_64"
    std::vector<BundledFile> files;
};

std::string about_text(const AboutFacts& facts);

}  // namespace corvane
