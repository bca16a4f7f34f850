/*
 * Checks for a signed update over https, then fetches it. check_for_update reads the manifest at
 * the host's fixed address, compares its version with the running one and picks this system's
 * entry. download_and_verify then fetches that entry's file, tries the trusted keys against its
 * minisign signature, and checks that the signature names the file and the file names the version.
 * Both go through fetch, which refuses any address off the site's host before a request is made.
 */
#include "agent/update/update_check.h"

#include <fmt/format.h>

#include "agent/api/http_client.h"
#include "agent/api/root_certificates.h"
#include "agent/base/base64url.h"
#include "agent/base/text.h"
#include "agent/update/minisign.h"
#include "agent/update/semantic_version.h"
#include "agent/update/update_build_settings.h"
#include "platform/update_target.h"

namespace corvane {

namespace {

// Refuses an address off the update host before anything is sent, then
// fetches it within the limits. Only status 200 is an answer.
Result<std::string> fetch(const UpdateSite& site, const std::string& address, const FetchLimits& limits) {
    if (!address.starts_with("https://")) return fail_text(fmt::format("{} isn't https: refused", address));
    if (!address.starts_with(fmt::format("https://{}/", site.host))) {
        return fail_text(fmt::format("{} isn't on {}: refused", address, site.host));
    }
    // The limits come from the caller, so the manifest gets 262'144 bytes (256 KiB) and 30 s while
    // the setup program gets 67'108'864 bytes (64 MiB) and 900 s.
    const HttpClient client({.time_limit = limits.time,
                             .user_agent = site.user_agent,
                             .root_certificates = site.root_certificates,
                             .body_limit = limits.bytes});
    auto answer = client.send({"GET", address, {}, ""});
    if (!answer) return fail_text(fmt::format("couldn't fetch {}: {}", address, answer.error().text));
    if (answer->status != 200) return fail_text(fmt::format("{} answered {}", address, answer->status));
    return std::move(answer->body);
}

}  // namespace

std::string no_update_key_text() { return "no update-signing key is built in"; }

UpdateSite built_in_update_site(const platform::EnvLookup& env, std::string user_agent) {
    UpdateSite site;
    site.host = update_host(env);
    if (!update_test_roots().empty()) {
        // Test roots are added after the built-in ones, with a newline between so the two PEM
        // texts don't run together; otherwise root_certificates stays empty.
        site.root_certificates = std::string(built_in_root_certificates()) + "\n" + std::string(update_test_roots());
    }
    site.user_agent = std::move(user_agent);
    site.platform_key = platform::update_platform_key();
    site.package_format = platform::update_package_format();
    return site;
}

std::string manifest_address(const UpdateSite& site) { return fmt::format("https://{}/latest/update.json", site.host); }

Result<CheckOutcome> check_for_update(const UpdateSite& site, std::string_view running_version,
                                      const TrustedKeys& keys) {
    // Refused before any request, so a build without a key never contacts the update host.
    if (keys.empty()) return fail_text(no_update_key_text());
    auto text = fetch(site, manifest_address(site), site.manifest);
    if (!text) return fail(text.error());
    auto manifest = parse_manifest(*text);
    if (!manifest) return fail_text(fmt::format("the update manifest can't be read: {}", manifest.error().text));

    // The manifest's text is not repeated: it is outside input that failed to read.
    auto offered = parse_semantic_version(manifest->version);
    if (!offered) return fail_text(fmt::format("the update manifest's version isn't a version: {}", offered.error().text));
    auto running = parse_semantic_version(running_version);
    if (!running) return fail_text(fmt::format("this program's own version isn't a version: {}", running.error().text));
    // Only strictly higher precedence is an update: an equal version, one differing only in build
    // metadata, or an older one all give NoNewerVersion.
    if (!(*offered > *running)) return CheckOutcome{check_outcome::NoNewerVersion{}};

    const auto found = manifest->platforms.find(site.platform_key);
    if (found == manifest->platforms.end()) return CheckOutcome{check_outcome::NoNewerVersion{}};
    if (!found->second) return fail_text(fmt::format("the update manifest can't be read: {}", found->second.error().text));
    const Entry& entry = found->second.value();
    // Formats are compared with ASCII case ignored, so "RUN" matches "run"; a mismatch is an
    // error, not "no update".
    if (to_lower_ascii(entry.format) != to_lower_ascii(site.package_format)) {
        return fail_text(fmt::format("the update for this system is a {} package, not the {} this system installs",
                                     lossy_utf8(entry.format), site.package_format));
    }
    return CheckOutcome{check_outcome::NewerVersion{manifest->version, entry}};
}

Result<VerifiedUpdate> download_and_verify(const UpdateSite& site, const Entry& entry, const std::string& version,
                                           const TrustedKeys& keys) {
    if (keys.empty()) return fail_text(no_update_key_text());
    auto bytes = fetch(site, entry.url, site.setup_program);
    if (!bytes) return fail(bytes.error());

    const auto signature_text = from_base64(entry.signature);
    if (!signature_text) return fail_text("the update's signature can't be read: it isn't base64");
    auto signature = parse_minisign_signature(*signature_text);
    if (!signature) return fail_text(fmt::format("the update's signature can't be read: {}", signature.error().text));

    bool verified = false;
    // Keys are tried in file order and the first that verifies ends the loop; a key line that
    // can't be decoded or parsed ends the download with its error at that point.
    for (const std::string& line : keys) {
        const auto key_file = from_base64(line);
        if (!key_file) return fail_text("a trusted key can't be read: it isn't base64");
        auto key = parse_minisign_public_key(*key_file);
        if (!key) return fail_text(fmt::format("a trusted key can't be read: {}", key.error().text));
        if (minisign_verifies(*key, *signature, *bytes)) {
            verified = true;
            break;
        }
    }
    if (!verified) return fail_text("the update isn't signed by Corvane's update-signing key: refused");

    // The signature must name this file, and the file this version, so an old
    // signed release can't be handed out as a newer one.
    const std::string file_name = file_name_of(entry.url);
    const auto signed_name = signed_file_name(*signature);
    // Example: version "1.4.0" and a URL ending in "corvane-1.4.0-x86_64.run" pass when the
    // signature names that same file, since the name contains "-1.4.0-"; a signature naming no
    // file fails.
    if (!signed_name || *signed_name != file_name ||
        file_name.find(fmt::format("-{}-", version)) == std::string::npos) {
        return fail_text(fmt::format("the signature is for {}, not {} {}: refused", lossy_utf8(signed_name.value_or("")),
                                     file_name, version));
    }
    return VerifiedUpdate{version, file_name, std::move(bytes.value())};
}

}  // namespace corvane
