// The sign-in files in the CredentialsFolder: one per API server, named after
// the server's address, readable and writable by the owner alone because each
// holds a bearer token. Nothing here ever puts the token into a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/result.h"
#include "agent/config/config_folders.h"
#include "agent/config/user.h"

namespace corvane {

struct Credentials {
    std::string server;  // the base address, as the API client uses it
    std::string token;
    User user;
    std::string device_name;
    std::uint64_t created_at = 0;  // seconds since 1970-01-01 UTC
    bool operator==(const Credentials&) const = default;
};

struct CredentialsError {
    enum class Kind { NoFolder, Read, Parse, Write, BadServer, WrongServer };
    Kind kind;
    std::string path;    // Read, Parse, WrongServer; the address for BadServer
    std::string detail;  // the underlying error; the file's server for WrongServer
    std::string wanted;  // WrongServer: the server asked for
    std::string text() const;
};

// The file name for a server address, for instance http_127.0.0.1_4748.json.
// Two addresses share a sign-in exactly when they give the same name.
Result<std::string, CredentialsError> sign_in_file_name(std::string_view server);

Result<std::optional<Credentials>, CredentialsError> load_credentials(const CredentialsFolder& folder,
                                                                      std::string_view server);
Result<void, CredentialsError> save_credentials(const CredentialsFolder& folder, const Credentials& credentials);
// Whether a file was there to remove.
Result<bool, CredentialsError> delete_credentials(const CredentialsFolder& folder, std::string_view server);

}  // namespace corvane
