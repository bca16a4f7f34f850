/*
 * Reads and writes the Run and StartupApproved values through platform/registry.h and turns their
 * raw forms into answers with the rules in registry_entry.h. is_on checks both roots in two
 * passes. registered_program and turn_on touch only the current user's root, and turn_off walks
 * the machine's root before the user's. Any read or write error ends the call at once and is
 * passed up as it came.
 */
#include "agent/autostart/autostart_registry.h"

#include <fmt/format.h>

#include "agent/autostart/registry_entry.h"
#include "agent/base/overloaded.h"
#include "agent/base/text.h"
#include "platform/registry.h"

namespace corvane {

using platform::RegistryRoot;

Result<bool> AutostartRegistry::is_on() {
    bool registered = false;
    // Both roots are read even after one is found, so a read error under either root still fails
    // the call and isn't hidden by an earlier hit.
    for (const auto root : {RegistryRoot::Machine, RegistryRoot::User}) {
        auto run = platform::read_registry_bytes(root, run_key, run_value_name);
        if (!run) return fail(run.error());
        registered = registered || run->has_value();
    }
    // With no Run value under either root, the StartupApproved values are not read at all.
    if (!registered) return false;
    for (const auto root : {RegistryRoot::Machine, RegistryRoot::User}) {
        auto approved = platform::read_registry_bytes(root, startup_approved_key, run_value_name);
        if (!approved) return fail(approved.error());
        // One switched-off root is enough: Machine off and User missing gives false, since a
        // missing value counts as approved.
        if (!startup_approved(*approved)) return false;
    }
    return true;
}

Result<std::optional<std::string>> AutostartRegistry::registered_program() {
    auto value = platform::read_registry_text(RegistryRoot::User, run_key, run_value_name);
    if (!value) return fail(value.error());
    // No user Run value gives an empty optional, not an error; the machine's Run value is not
    // consulted here.
    if (!*value) return std::optional<std::string>{};
    return program_of_run_value(**value);
}

Status AutostartRegistry::turn_on() {
    auto run = platform::write_registry_value(RegistryRoot::User, run_key, run_value_name, run_value_text(program_),
                                              platform::MissingKey::Create);
    if (!run) return fail(run.error());
    // Written only after the Run value succeeds; if this write fails, the Run value stays written
    // and the error is still returned.
    auto approved = platform::write_registry_value(RegistryRoot::User, startup_approved_key, run_value_name,
                                                   startup_approved_on(), platform::MissingKey::Skip);
    if (!approved) return fail(approved.error());
    return {};
}

Status AutostartRegistry::turn_off() {
    for (const auto root : {RegistryRoot::Machine, RegistryRoot::User}) {
        const auto removal = platform::remove_registry_value(root, run_key, run_value_name);
        const Status outcome =
            std::visit(Overloaded{
                           [](const platform::registry_removal::Removed&) { return Status{}; },
                           [](const platform::registry_removal::Missing&) { return Status{}; },
                           [root](const platform::registry_removal::Refused& refused) {
                               // A refusal under the machine's root counts as success so the loop
                               // goes on to the user's value; a refusal under the user's root is
                               // an error.
                               return root == RegistryRoot::Machine ? Status{} : Status(fail(refused.error));
                           },
                           [](const Error& error) { return Status(fail(error)); },
                       },
                       removal);
        // Stops at the first failure, so a machine-root error other than a refusal leaves the
        // user's value in place.
        if (!outcome) return outcome;
    }
    return {};
}

Result<std::unique_ptr<LoginEntryStore>> autostart_registry(const std::filesystem::path& program) {
    auto text = path_utf8(program);
    // Checked here so that AutostartRegistry always holds UTF-8 text for run_value_text.
    if (!text) return fail_text(fmt::format("{} isn't valid Unicode", path_text(program)));
    return std::unique_ptr<LoginEntryStore>(std::make_unique<AutostartRegistry>(std::move(*text)));
}

}  // namespace corvane
