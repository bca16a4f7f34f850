// Keys are opened in the registry's 64-bit view whatever this program's
// build, so a key is found where its name says: under
// "SOFTWARE\WOW6432Node\…" for what 32-bit installers wrote, under
// "SOFTWARE\…" for 64-bit ones.
#include "platform/registry.h"

#include <windows.h>

#include <fmt/format.h>

#include <cstring>
#include <cwchar>
#include <memory>

#include "agent/base/overloaded.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

namespace {

// Deleter for OpenKey, so a key opened here is closed with RegCloseKey as soon as its OpenKey goes
// out of scope, early returns included.
struct CloseKey {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using OpenKey = std::unique_ptr<std::remove_pointer_t<HKEY>, CloseKey>;

// Machine maps to HKEY_LOCAL_MACHINE; every other RegistryRoot value maps to HKEY_CURRENT_USER.
HKEY root_key(RegistryRoot root) { return root == RegistryRoot::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::string value_text(RegistryRoot root, std::string_view key, std::string_view value_name) {
    // Builds the full path used only in error texts: Machine, "SOFTWARE\X" and "Path" give
    // "HKEY_LOCAL_MACHINE\SOFTWARE\X\Path".
    return fmt::format("{}\\{}\\{}", root == RegistryRoot::Machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER", key,
                       value_name);
}

// Both codes count as absence, so callers turn them into an empty answer rather than an error.
bool is_missing(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// Opens an existing key: the key, or the system's error code.
std::variant<OpenKey, LSTATUS> open_key(RegistryRoot root, std::string_view key, REGSAM access) {
    HKEY opened = nullptr;
    // KEY_WOW64_64KEY is added to whatever access the caller asks for, so no caller can open a key
    // outside that view by forgetting it.
    const LSTATUS status = RegOpenKeyExW(root_key(root), wide_text(key).c_str(), 0, access | KEY_WOW64_64KEY, &opened);
    if (status != ERROR_SUCCESS) return status;
    return OpenKey(opened);
}

// The registry's type tag and the raw bytes as stored; readers decide from the type how to
// interpret them.
struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> bytes;
};

// Three outcomes: the value, an empty optional when the key or value is absent, or an error text
// naming the full value path and the system's reason.
Result<std::optional<StoredValue>> query_value(RegistryRoot root, std::string_view key, std::string_view value_name) {
    const auto failed = [&](LSTATUS status) {
        return fail_text(fmt::format("can't read {}: {}", value_text(root, key, value_name), system_error_text(status)));
    };
    auto opened = open_key(root, key, KEY_QUERY_VALUE);
    if (const auto* status = std::get_if<LSTATUS>(&opened)) {
        if (is_missing(*status)) return std::optional<StoredValue>{};
        return failed(*status);
    }
    // Borrowed handle: the OpenKey held in opened stays alive until return and closes the key
    // then.
    const HKEY handle = std::get<OpenKey>(opened).get();
    const std::wstring name = wide_text(value_name);
    StoredValue value;
    DWORD size = 0;
    // With no buffer, this call reports only the type and the size in bytes.
    LSTATUS status = RegQueryValueExW(handle, name.c_str(), nullptr, &value.type, nullptr, &size);
    // The value may grow between asking its size and reading it.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        // ERROR_MORE_DATA writes the needed size into size, so each pass resizes and retries; for
        // example, a 20-byte read that meets a value grown to 24 bytes fails, sets size to 24 and
        // the next pass reads it.
        value.bytes.resize(size);
        status = RegQueryValueExW(handle, name.c_str(), nullptr, &value.type, value.bytes.data(), &size);
        if (status == ERROR_SUCCESS) {
            // Trims to the bytes actually written, which can be fewer than were asked for if the
            // value shrank.
            value.bytes.resize(size);
            return std::optional<StoredValue>(std::move(value));
        }
    }
    // A value that vanishes between the calls, or never existed, is absence rather than an error.
    if (is_missing(status)) return std::optional<StoredValue>{};
    return failed(status);
}

}  // namespace

// The registry always exists on Windows.
bool has_registry() { return true; }

Result<std::optional<std::string>> read_registry_text(RegistryRoot root, std::string_view key,
                                                      std::string_view value_name) {
    auto stored = query_value(root, key, value_name);
    if (!stored) return fail(stored.error());
    if (!*stored) return std::optional<std::string>{};
    const auto& value = **stored;
    // Only the two string types are accepted; REG_EXPAND_SZ comes back as stored, with no
    // environment references expanded.
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
        return fail_text(fmt::format("{} isn't text", value_text(root, key, value_name)));
    }
    // Integer division drops an odd trailing byte: 7 bytes give 3 wide characters.
    std::wstring text(value.bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value.bytes.data(), text.size() * sizeof(wchar_t));
    // Stored with its closing null, or without it as some installers do.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return std::optional<std::string>(utf8_text(text));
}

// No type check: the bytes of a value of any type are returned as stored.
Result<std::optional<std::vector<std::uint8_t>>> read_registry_bytes(RegistryRoot root, std::string_view key,
                                                                     std::string_view value_name) {
    auto stored = query_value(root, key, value_name);
    if (!stored) return fail(stored.error());
    if (!*stored) return std::optional<std::vector<std::uint8_t>>{};
    return std::optional<std::vector<std::uint8_t>>(std::move((*stored)->bytes));
}

// True when written; false only when the key is absent and missing_key isn't Create; an error text
// for any other failure.
Result<bool> write_registry_value(RegistryRoot root, std::string_view key, std::string_view value_name,
                                  const RegistryValue& value, MissingKey missing_key) {
    const auto failed = [&](LSTATUS status) {
        return fail_text(fmt::format("can't write {}: {}", value_text(root, key, value_name), system_error_text(status)));
    };
    OpenKey handle;
    if (missing_key == MissingKey::Create) {
        HKEY created = nullptr;
        // Opens the key if it exists, otherwise creates it, asking only for the right to set
        // values.
        const LSTATUS status = RegCreateKeyExW(root_key(root), wide_text(key).c_str(), 0, nullptr, 0,
                                               KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &created, nullptr);
        if (status != ERROR_SUCCESS) return failed(status);
        handle.reset(created);
    } else {
        auto opened = open_key(root, key, KEY_SET_VALUE);
        if (const auto* status = std::get_if<LSTATUS>(&opened)) {
            // An absent key is a plain false, not an error, when creating it wasn't asked for.
            if (is_missing(*status)) return false;
            return failed(*status);
        }
        handle = std::move(std::get<OpenKey>(opened));
    }
    const std::wstring name = wide_text(value_name);
    // Text is stored as REG_SZ, bytes as REG_BINARY; the visit yields the system's status either
    // way.
    const LSTATUS status = std::visit(
        Overloaded{
            [&](const std::string& text) {
                const std::wstring wide = wide_text(text);
                // The size counts the closing null: "ab" gives (2 + 1) × 2 = 6 bytes.
                return RegSetValueExW(handle.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                      static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
            },
            [&](const std::vector<std::uint8_t>& bytes) {
                return RegSetValueExW(handle.get(), name.c_str(), 0, REG_BINARY, bytes.data(),
                                      static_cast<DWORD>(bytes.size()));
            },
        },
        value);
    if (status != ERROR_SUCCESS) return failed(status);
    return true;
}

// Maps a status to Removed, Missing, Refused (access denied, with the error) or a plain Error for
// everything else.
RegistryRemoval remove_registry_value(RegistryRoot root, std::string_view key, std::string_view value_name) {
    const auto outcome = [&](LSTATUS status) -> RegistryRemoval {
        if (status == ERROR_SUCCESS) return registry_removal::Removed{};
        if (is_missing(status)) return registry_removal::Missing{};
        Error error{fmt::format("can't remove {}: {}", value_text(root, key, value_name), system_error_text(status))};
        if (status == ERROR_ACCESS_DENIED) return registry_removal::Refused{std::move(error)};
        return error;
    };
    auto opened = open_key(root, key, KEY_SET_VALUE);
    // A key that can't be opened goes through the same mapping, so an absent key is Missing just
    // like an absent value.
    if (const auto* status = std::get_if<LSTATUS>(&opened)) return outcome(*status);
    return outcome(RegDeleteValueW(std::get<OpenKey>(opened).get(), wide_text(value_name).c_str()));
}

// Errors and absence both become nullopt: callers can't tell them apart.
std::optional<std::string> read_machine_text(std::string_view key, std::string_view value_name) {
    auto text = read_registry_text(RegistryRoot::Machine, key, value_name);
    return text ? *text : std::nullopt;
}

}  // namespace corvane::platform
