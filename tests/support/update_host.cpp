/*
 * Serves signed updates for tests. UpdateHost starts a TLS devserver on a free port whose updates
 * folder is a temporary folder. publish writes a release file, signs it with the minisign program
 * using a test key, and writes update.json naming the file's URL, with the signature in base64.
 * The order matters because signing reads the file already written and the manifest holds that
 * signature. site() gives the built-in update site pointed at this host.
 */
#include "tests/support/update_host.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "agent/api/user_agent.h"
#include "agent/base/json_text.h"
#include "platform/update_target.h"
#include "tests/support/child_process.h"

namespace corvane::testing {

std::filesystem::path test_update_folder() { return CORVANE_TEST_UPDATE_FOLDER; }

// An old .minisig is removed first, so it can't be read back as this file's signature. The key is
// <key>.key in the test update folder; a non-empty trusted comment adds -t, and legacy adds -l.
std::string minisign_signature(const std::filesystem::path& file, const SignOptions& options) {
    const auto signature_file = file.string() + ".minisig";
    std::filesystem::remove(signature_file);
    std::vector<std::string> arguments{"-S", "-s", (test_update_folder() / (options.key + ".key")).string(), "-m",
                                       file.string(), "-x", signature_file};
    if (!options.trusted_comment.empty()) {
        arguments.push_back("-t");
        arguments.push_back(options.trusted_comment);
    }
    if (options.legacy) arguments.push_back("-l");
    const RunResult signed_it = run_program(CORVANE_MINISIGN_PATH, arguments, {{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(signed_it.status, 0) << signed_it.err;
    return read_file(signature_file);
}

namespace {

std::string base64(std::string_view bytes) {
    // The encoded length counts a terminating NUL, which resize then cuts off: 3 bytes give a
    // length of 5, trimmed to 4 characters.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

}  // namespace

// The server uses the test certificate and key from the update folder, port 0, and separate
// temporary folders for data and updates.
UpdateHost::UpdateHost() {
    devserver::DevServerOptions options;
    options.port = 0;
    options.data_folder = data_.path();
    options.updates_folder = folder_.path();
    options.tls_certificate = test_update_folder() / "server.pem";
    options.tls_key = test_update_folder() / "server.key";
    auto started = devserver::DevServer::start(std::move(options));
    if (!started) ADD_FAILURE() << started.error().text;
    server_ = std::move(started.value());
}

// Uses the port the server actually bound, not the 0 it was asked for.
std::string UpdateHost::host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

UpdateSite UpdateHost::site() const {
    // The lookup answers nothing for every name, so no environment setting changes the built-in
    // site; only its host is replaced.
    UpdateSite site = built_in_update_site([](const std::string&) { return std::nullopt; }, user_agent(false));
    site.host = host();
    return site;
}

// For example, "1.2.3" gives "corvane-1.2.3-" followed by the platform key and "-setup.run".
std::string UpdateHost::release_name(const std::string& version) {
    return "corvane-" + version + "-" + platform::update_platform_key() + "-setup.run";
}

std::string UpdateHost::put_release(const std::string& file_name, const std::string& bytes) {
    write_file(folder() / file_name, bytes);
    // The URL is the server's address with /releases/ and the file name.
    return address() + "/releases/" + file_name;
}

void UpdateHost::put_manifest(const std::string& version, const std::string& url, const std::string& signature_text,
                              const std::string& format) {
    // Lists one platform, this system's update key, with the URL, the base64 signature and the
    // format.
    Json manifest = {{"version", version},
                     {"notes", "Test release."},
                     {"platforms",
                      {{platform::update_platform_key(),
                        {{"url", url}, {"signature", base64(signature_text)}, {"format", format}}}}}};
    put_manifest_text(json_file_text(manifest));
}

void UpdateHost::put_manifest_text(const std::string& text) { write_file(folder() / "update.json", text); }

void UpdateHost::publish(const std::string& version, const std::string& bytes, const SignOptions& options) {
    const std::string name = release_name(version);
    const std::string url = put_release(name, bytes);
    put_manifest(version, url, minisign_signature(folder() / name, options));
}

}  // namespace corvane::testing
