#include "cli/user_service_unit.h"

#include <fmt/format.h>

#include "agent/base/text.h"

namespace corvane::cli {

std::optional<std::filesystem::path> user_unit_folder(const platform::EnvLookup& env) {
    // On Linux the roaming per-user folder is XDG_CONFIG_HOME, under the same
    // rules the service manager follows (a relative value is ignored).
    auto base = platform::known_folder(platform::KnownFolder::RoamingAppData, env);
    if (!base) return std::nullopt;
    return *base / "systemd" / "user";
}

std::string unit_quoted(std::string_view text, Dollars dollars) {
    const bool utf8 = is_valid_utf8(text);
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else if (c == '$' && dollars == Dollars::Doubled) {
            quoted += "$$";
        } else if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && !utf8)) {
            quoted += fmt::format("\\x{:02x}", byte);
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// What the manager starts as a program by its path.
bool program_path_is_plain(std::string_view path) {
    for (const char c : path) {
        if (is_control(c) || c == '"' || c == '\'' || c == '\\') return false;
    }
    return true;
}

bool can_hand_to_a_service(std::string_view value) {
    if (!is_valid_utf8(value)) return false;
    for (const char c : value) {
        if (is_control(c) && c != '\t' && c != '\n') return false;
    }
    return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> carried_environment(const platform::EnvLookup& env) {
    std::vector<std::pair<std::string, std::string>> carried;
    for (const char* name : {"CORVANE_CONFIG_DIR", "CORVANE_SERVER", "CORVANE_PROCESSOR"}) {
        if (auto value = env(name); value && !is_blank(*value)) carried.emplace_back(name, *value);
    }
    return carried;
}

Result<std::string> user_service_unit_text(const std::filesystem::path& program,
                                           const std::vector<std::pair<std::string, std::string>>& environment) {
    std::string text =
        "# Written by \"corvane-agent service install\"; \"corvane-agent service uninstall\" removes it.\n"
        "[Unit]\n"
        "Description=Corvane agent: uploads the World of Warcraft combat log while you play\n"
        "\n"
        "[Service]\n"
        "Type=notify\n";
    if (program_path_is_plain(program.string())) {
        text += fmt::format("ExecStart={} run\n", unit_quoted(program.string(), Dollars::Kept));
    } else {
        text += fmt::format("ExecStart=/usr/bin/env {} run\n", unit_quoted(program.string(), Dollars::Doubled));
    }
    for (const auto& [name, value] : environment) {
        if (!can_hand_to_a_service(value)) {
            return fail_text(
                fmt::format("{} holds what a service can't be given (text that isn't UTF-8, or a control "
                            "character): a service can't run on it",
                            name));
        }
        text += fmt::format("Environment={}\n", unit_quoted(name + "=" + value, Dollars::Kept));
    }
    // The agent stops within a few seconds of being asked; a failure brings it
    // back after 5 s, then after longer waits up to 5 minutes while it keeps
    // failing (systemd 254 and later; older ones wait 5 s every time). Status 4
    // is another program running on the same settings: starting again can't help.
    text +=
        "Restart=on-failure\n"
        "RestartPreventExitStatus=4\n"
        "RestartSec=5s\n"
        "RestartSteps=5\n"
        "RestartMaxDelaySec=5min\n"
        "TimeoutStopSec=15s\n"
        "WatchdogSec=60s\n"
        "\n"
        "[Install]\n"
        "WantedBy=default.target\n";
    return text;
}

}  // namespace corvane::cli
