/*
 * Reads, writes and removes sign-in files, each at a path derived from the server address by
 * sign_in_file_name. load_credentials parses the JSON into Credentials and checks its shape and
 * token. It then recomputes the file name from the server stored inside and rejects the file when
 * that name differs from the one it was found under. save_credentials creates the folder
 * owner-only and writes through the safe write with owner-only access. Every failure becomes a
 * CredentialsError.
 */
#include "agent/config/credentials.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/base/json_fields.h"
#include "agent/base/text.h"
#include "agent/config/server_address.h"
#include "platform/files.h"
#include "platform/safe_write.h"

namespace corvane {

using namespace json_fields;

// For WrongServer, detail holds the server named in the file and wanted holds the one asked for;
// the final return runs only for a kind value outside the enumeration.
std::string CredentialsError::text() const {
    switch (kind) {
        case Kind::NoFolder: return no_config_folder_text();
        case Kind::Read: return fmt::format("{}: {}", path, detail);
        case Kind::Parse:
            return fmt::format("{} isn't a sign-in this agent can read ({}): run corvane-agent login", path, detail);
        case Kind::Write: return fmt::format("can't write the sign-in: {}", detail);
        case Kind::BadServer: return fmt::format("{} isn't a server address (like http://127.0.0.1:4748)", path);
        case Kind::WrongServer:
            return fmt::format("{} is the sign-in for {}, not {}: run corvane-agent login", path, detail, wanted);
    }
    return detail;
}

namespace {

CredentialsError error(CredentialsError::Kind kind, std::string path, std::string detail = {}, std::string wanted = {}) {
    return CredentialsError{kind, std::move(path), std::move(detail), std::move(wanted)};
}

// Every character that isn't an ASCII letter or digit, "." or "-" becomes "_"
// (one "_" for each character, however many bytes it takes).
std::string safe_part(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += '_';
        // After a replaced lead byte, UTF-8 continuation bytes (top bits 10) are skipped, so a
        // two-byte letter such as "é" becomes a single "_".
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

// The address is checked before the folder, so a bad address reports BadServer even when there is
// no folder.
Result<std::filesystem::path, CredentialsError> file_path(const CredentialsFolder& folder, std::string_view server) {
    auto name = sign_in_file_name(server);
    if (!name) return fail(name.error());
    if (!folder.location) return fail(error(CredentialsError::Kind::NoFolder, ""));
    return *folder.location / utf8_path(*name);
}

// Throws ShapeError for any missing field, any wrong type, or a token that isn't one word of
// visible ASCII; load_credentials turns that into a Parse error.
Credentials credentials_from_json(const Json& value) {
    require_object(value, "the sign-in");
    Credentials credentials;
    credentials.server = required_string(value, "server");
    credentials.token = required_string(value, "token");
    if (!is_bearer_token(credentials.token)) throw ShapeError{"token should be visible ASCII without spaces"};
    const Json& user = required_field(value, "user");
    require_object(user, "user");
    credentials.user.id = required_string(user, "id");
    credentials.user.display_name = required_string(user, "display_name");
    credentials.device_name = required_string(value, "device_name");
    credentials.created_at = as_unsigned(required_field(value, "created_at"), "created_at");
    return credentials;
}

// Writes exactly the fields credentials_from_json requires, with user as a nested object.
Json credentials_to_json(const Credentials& credentials) {
    Json value = Json::object();
    value["server"] = credentials.server;
    value["token"] = credentials.token;
    value["user"] = Json::object();
    value["user"]["id"] = credentials.user.id;
    value["user"]["display_name"] = credentials.user.display_name;
    value["device_name"] = credentials.device_name;
    value["created_at"] = credentials.created_at;
    return value;
}

}  // namespace

Result<std::string, CredentialsError> sign_in_file_name(std::string_view server) {
    auto address = parse_server_address(server);
    if (!address) return fail(error(CredentialsError::Kind::BadServer, std::string(server)));
    const std::string scheme = to_lower_ascii(address->scheme);
    const std::string host = safe_part(to_lower_ascii(address->host));
    std::string_view path = address->path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return fmt::format("{}_{}_{}.json", scheme, host, address->port);
    return fmt::format("{}_{}_{}_{}.json", scheme, host, address->port, safe_part(path));
}

Result<std::optional<Credentials>, CredentialsError> load_credentials(const CredentialsFolder& folder,
                                                                      std::string_view server) {
    auto path = file_path(folder, server);
    if (!path) return fail(path.error());
    const std::string shown = path_text(*path);
    auto content = platform::read_whole_file(*path);
    if (!content) return fail(error(CredentialsError::Kind::Read, shown, content.error().text));
    // Absent content gives an empty optional, meaning no sign-in for this server, rather than an
    // error.
    if (!content.value()) return std::optional<Credentials>{};
    auto parsed = parse_json(**content);
    if (!parsed) return fail(error(CredentialsError::Kind::Parse, shown, parsed.error().text));
    Credentials credentials;
    try {
        credentials = credentials_from_json(parsed.value());
    } catch (const ShapeError& shape) {
        return fail(error(CredentialsError::Kind::Parse, shown, shape.text));
    }
    // The file's own server is the truth: a file naming another server is never used for this one.
    auto own_name = sign_in_file_name(credentials.server);
    if (!own_name || *own_name != path_text(path->filename())) {
        return fail(error(CredentialsError::Kind::WrongServer, shown, credentials.server, std::string(server)));
    }
    return std::optional<Credentials>(std::move(credentials));
}

// The file name comes from credentials.server. file_path has already failed with NoFolder when
// location is absent, so location is present below. A folder-creation failure is reported as Read
// with the folder's path.
Result<void, CredentialsError> save_credentials(const CredentialsFolder& folder, const Credentials& credentials) {
    auto path = file_path(folder, credentials.server);
    if (!path) return fail(path.error());
    if (auto created = platform::create_owner_only_folders(*folder.location); !created) {
        return fail(error(CredentialsError::Kind::Read, path_text(*folder.location), created.error().text));
    }
    if (auto written = platform::safe_write(*path, json_file_text(credentials_to_json(credentials)),
                                            platform::FileAccess::OwnerOnly);
        !written) {
        return fail(error(CredentialsError::Kind::Write, "", written.error().text));
    }
    return {};
}

Result<bool, CredentialsError> delete_credentials(const CredentialsFolder& folder, std::string_view server) {
    auto path = file_path(folder, server);
    if (!path) return fail(path.error());
    std::error_code removal;
    // remove returns false without an error when nothing is there, so a missing file gives false;
    // any system error becomes a Read error naming the path.
    const bool removed = std::filesystem::remove(*path, removal);
    if (removal) return fail(error(CredentialsError::Kind::Read, path_text(*path), removal.message()));
    return removed;
}

}  // namespace corvane
