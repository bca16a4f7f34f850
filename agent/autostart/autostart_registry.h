// Starting at login through the registry, as Windows does it: the current
// user's Run value "Corvane" names the program, the machine's may too, and
// the system's start-up list keeps its own switch in each root's
// StartupApproved value of the same name. Turning on writes only the
// current user's values; turning off removes the Run values and leaves the
// start-up list's switch as the player left it. Reads and writes on the
// caller's thread; each error names the value that failed.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "agent/autostart/start_at_login.h"
#include "agent/base/result.h"

namespace corvane {

class AutostartRegistry final : public LoginEntryStore {
public:
    // program: the running program's path, UTF-8.
    explicit AutostartRegistry(std::string program) : program_(std::move(program)) {}

    // On when a Run value is there under either root and neither root's
    // StartupApproved value switches it off.
    Result<bool> is_on() override;
    // The program the current user's Run value names.
    Result<std::optional<std::string>> registered_program() override;
    // The current user's Run value (its key made when missing), then the
    // StartupApproved value "on", written only where the system keeps that key.
    Status turn_on() override;
    // The machine's Run value, then the user's. The machine's may be refused
    // to a user who isn't an administrator: that is left as it is, since only
    // an administrator can remove it, and the user's is still removed.
    Status turn_off() override;

private:
    std::string program_;
};

// The entry for program; an error when its path isn't valid Unicode.
Result<std::unique_ptr<LoginEntryStore>> autostart_registry(const std::filesystem::path& program);

}  // namespace corvane
