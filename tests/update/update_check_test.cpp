// Update checks and downloads against the devserver as the update host over
// real HTTPS, with releases signed by the minisign command.
#include "agent/update/update_check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "agent/base/build_settings.h"
#include "agent/api/http_client.h"
#include "agent/update/update_build_settings.h"
#include "tests/support/update_host.h"

namespace corvane {
namespace {

using testing::SignOptions;
using testing::UpdateHost;

// The installer bytes that publish puts online; every successful download must return exactly
// these.
const std::string setup_bytes = "#!/bin/sh\n# the 0.11.0 installer\nexit 0\n";

// Each test runs against a fresh UpdateHost and trusts the keys built into the test build. site is
// a copy that tests change, as the size-limit and root-certificate tests do.
class UpdateCheck : public ::testing::Test {
protected:
    UpdateHost host;
    UpdateSite site = host.site();
    TrustedKeys keys = read_trusted_keys(built_in_update_keys());

    // Compares against program_version. The cases below expect 0.10.0 not to be newer and 0.10.1
    // to be.
    Result<CheckOutcome> check() { return check_for_update(site, program_version, keys); }

    // The whole way: the check, then the download and its verification.
    Result<VerifiedUpdate> fetch_update() {
        auto checked = check();
        // A check error is passed on unchanged, so the cases see the check's own sentences.
        if (!checked) return fail(checked.error());
        auto* newer = std::get_if<check_outcome::NewerVersion>(&checked.value());
        // An up-to-date outcome becomes the failure "no newer version".
        if (!newer) return fail_text("no newer version");
        return download_and_verify(site, newer->entry, newer->version, keys);
    }
    // The URL where the host serves a release file, under /releases/ on the host's address.
    std::string release_url(const std::string& version) {
        return host.address() + "/releases/" + UpdateHost::release_name(version);
    }
};

TEST_F(UpdateCheck, FindsDownloadsAndVerifiesANewerRelease) {
    ASSERT_FALSE(keys.empty()) << "test builds carry the throwaway key";
    host.publish("0.11.0", setup_bytes);
    auto update = fetch_update();
    ASSERT_TRUE(update.ok()) << update.error().text;
    EXPECT_EQ(update->version, "0.11.0");
    EXPECT_EQ(update->file_name, "corvane-0.11.0-linux-x86_64-setup.run");
    EXPECT_EQ(update->bytes, setup_bytes);
}

TEST_F(UpdateCheck, NewerIsDecidedBySemanticVersionPrecedence) {
    const std::string url = release_url("0.11.0");
    // A check alone never reads the signature, so any text will do here.
    const std::string signature = "not checked by a check";
    struct Case {
        std::string written;
        bool newer;
        std::string version;
    };
    const std::vector<Case> cases{
        {" v0.11.0\t", true, "0.11.0"}, {"0.11.0-rc.1", true, "0.11.0-rc.1"}, {"0.10.1", true, "0.10.1"},
        {"0.10.0", false, ""},          {"0.10.0+rebuilt", false, ""},        {"0.10.0-rc.9", false, ""},
        {"0.9.12", false, ""},
    };
    // Each case rewrites the manifest. " v0.11.0\t" comes back as 0.11.0, so surrounding
    // whitespace and a leading v are dropped. 0.10.0-rc.9 ranks below 0.10.0 and 0.10.0+rebuilt
    // equals it, so neither counts as newer.
    for (const auto& c : cases) {
        host.put_manifest(c.written, url, signature);
        auto checked = check();
        ASSERT_TRUE(checked.ok()) << c.written << ": " << checked.error().text;
        auto* newer = std::get_if<check_outcome::NewerVersion>(&checked.value());
        EXPECT_EQ(newer != nullptr, c.newer) << c.written;
        if (newer) {
            EXPECT_EQ(newer->version, c.version);
        }
    }
}

TEST_F(UpdateCheck, NoEntryForThisSystemIsNoUpdate) {
    // Missing or null platforms, only another system's entry, or unknown fields all count as no
    // update, not as an error.
    for (const std::string manifest :
         {R"({"version": "0.11.0"})", R"({"version": "0.11.0", "platforms": null})",
          R"({"version": "0.11.0", "platforms": {"windows-x86_64": {"url": "x", "signature": "y", "format": "nsis"}}})",
          R"({"version": "0.11.0", "future": 1, "platforms": {"other": "an entry of a newer shape"}})"}) {
        host.put_manifest_text(manifest);
        auto checked = check();
        ASSERT_TRUE(checked.ok()) << manifest << ": " << checked.error().text;
        EXPECT_TRUE(std::holds_alternative<check_outcome::NoNewerVersion>(checked.value())) << manifest;
    }
}

TEST_F(UpdateCheck, ThePackageFormatIsComparedWithoutCase) {
    // "MakeSelf" is accepted as makeself. A deb entry is refused by the check itself, and the
    // sentence names both formats.
    host.put_manifest("0.11.0", release_url("0.11.0"), "sig", "MakeSelf");
    EXPECT_TRUE(check().ok());
    host.put_manifest("0.11.0", release_url("0.11.0"), "sig", "deb");
    EXPECT_EQ(check().error().text, "the update for this system is a deb package, not the makeself this system installs");
}

// Every bad input is refused with its sentence, and nothing is handed on.
TEST_F(UpdateCheck, BadInputIsRefusedWithItsSentence) {
    const std::string name = UpdateHost::release_name("0.11.0");
    const std::string good_url = release_url("0.11.0");
    const std::string manifest_url = host.address() + "/latest/update.json";
    struct Case {
        std::string what;
        std::function<void()> arrange;
        std::string error;
    };
    // Returns an arrange step that uploads the installer and writes a 0.11.0 manifest pointing at
    // url, with a fresh minisign signature made with options. url and options are captured by
    // value, so each step keeps its own.
    const auto publish_with = [&](const std::string& url, const SignOptions& options = {}) {
        return [&, url, options] {
            host.put_release(name, setup_bytes);
            host.put_manifest("0.11.0", url, testing::minisign_signature(host.folder() / name, options));
        };
    };
    const std::vector<Case> cases{
        {"plain http", publish_with("http://" + host.host() + "/releases/" + name),
         fmt::format("http://{}/releases/{} isn't https: refused", host.host(), name)},
        {"another host", publish_with("https://127.0.0.2:1/releases/" + name),
         fmt::format("https://127.0.0.2:1/releases/{} isn't on {}: refused", name, host.host())},
        {"a host that only begins like the update host", publish_with("https://" + host.host() + "0/x/" + name),
         fmt::format("https://{}0/x/{} isn't on {}: refused", host.host(), name, host.host())},
        {"a manifest over 256 KiB",
         [&] { host.put_manifest_text(R"({"version": "0.11.0", "notes": ")" + std::string(262'144, 'n') + "\"}"); },
         fmt::format("couldn't fetch {}: the answer is longer than 262144 bytes", manifest_url)},
        {"a manifest without a version", [&] { host.put_manifest_text(R"({"platforms": {}})"); },
         "the update manifest can't be read: missing field version"},
        {"a version that isn't one",
         [&] { host.put_manifest("0.11", good_url, "s"); },
         "the update manifest's version isn't a version: it doesn't have three numbers separated by dots"},
        {"another key", publish_with(good_url, {.key = "other"}),
         "the update isn't signed by Corvane's update-signing key: refused"},
        {"a legacy signature", publish_with(good_url, {.legacy = true}),
         "the update's signature can't be read: it is a legacy signature of the whole file, which isn't accepted: "
         "sign with a prehashed signature"},
        {"a signature that isn't base64",
         [&] {
             // Writes update.json directly, so the signature field holds text that isn't base64.
             host.put_release(name, setup_bytes);
             testing::write_file(host.folder() / "update.json",
                                 fmt::format(R"({{"version": "0.11.0", "platforms": {{"linux-x86_64": {{"url": "{}", )"
                                             R"("signature": "%%%", "format": "makeself"}}}}}})",
                                             good_url));
         },
         "the update's signature can't be read: it isn't base64"},
        {"a trusted comment naming another file",
         publish_with(good_url, {.trusted_comment = "timestamp:1\tfile:corvane-0.11.0-linux-x86_64-setup.sh"}),
         fmt::format("the signature is for corvane-0.11.0-linux-x86_64-setup.sh, not {} 0.11.0: refused", name)},
        {"a trusted comment naming no file", publish_with(good_url, {.trusted_comment = "timestamp:1"}),
         fmt::format("the signature is for , not {} 0.11.0: refused", name)},
        {"a signed file whose name holds another version",
         [&] {
             // The file is signed under its own 0.10.5 name, so the signature is valid but names a
             // file other than the 0.11.0 release.
             const std::string old_name = UpdateHost::release_name("0.10.5");
             const std::string url = host.put_release(old_name, setup_bytes);
             host.put_manifest("0.11.0", url, testing::minisign_signature(host.folder() / old_name));
         },
         fmt::format("the signature is for {0}, not {0} 0.11.0: refused", UpdateHost::release_name("0.10.5"))},
        {"a missing release", [&] { host.put_manifest("0.11.0", release_url("0.11.1"), "s"); },
         fmt::format("{} answered 404", release_url("0.11.1"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each arrange step rewrites the manifest on the same host, replacing what the previous
        // case left.
        c.arrange();
        auto update = fetch_update();
        ASSERT_FALSE(update.ok());
        EXPECT_EQ(update.error().text, c.error);
    }
}

TEST_F(UpdateCheck, AManifestThatIsNotJsonIsRefusedWithoutQuotingIt) {
    // The text breaks off inside a string, and the error sentence must not quote any of it.
    host.put_manifest_text("{\"version\": \"0.11.0\", \"secret-looking-text");
    auto checked = check();
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().text, "the update manifest can't be read: it isn't JSON");
}

// What the host does to an answer: a redirect is an answer, never followed;
// a connection dropped or an answer too long is a failed fetch.
TEST_F(UpdateCheck, RedirectsCutsAndOversizedDownloadsAreRefused) {
    host.publish("0.11.0", setup_bytes);
    const std::string url = release_url("0.11.0");
    const std::string path = "/releases/" + UpdateHost::release_name("0.11.0");
    // A separate client for the devserver's fault controls, trusting the test authority from
    // ca.pem, with a 10 s timeout.
    HttpClient control({std::chrono::seconds(10), "test", testing::read_file(testing::test_update_folder() / "ca.pem")});
    const auto fault = [&](const std::string& json) {
        auto added = control.send({"POST", host.address() + "/dev/faults", {{"Content-Type", "application/json"}}, json});
        ASSERT_TRUE(added.ok()) << added.error().text;
        ASSERT_EQ(added->status, 200) << added->body;
    };

    // A 302 on the release path is reported as that status and not followed.
    fault(R"({"path": ")" + path + R"(", "status": 302})");
    EXPECT_EQ(fetch_update().error().text, url + " answered 302");

    // Two, in case the client tries once more on a fresh connection.
    fault(R"({"path": ")" + path + R"(", "drop": true, "count": 2})");
    auto dropped = fetch_update();
    ASSERT_FALSE(dropped.ok());
    EXPECT_TRUE(dropped.error().text.starts_with("couldn't fetch " + url + ": ")) << dropped.error().text;
    // The faults are cleared so the size checks below reach the body limit.
    ASSERT_TRUE(control.send({"DELETE", host.address() + "/dev/faults", {}, ""}).ok());

    // The download limit is site.setup_program.bytes. One byte below the installer's size refuses
    // it, and the exact size accepts it.
    site.setup_program.bytes = setup_bytes.size() - 1;
    EXPECT_EQ(fetch_update().error().text,
              fmt::format("couldn't fetch {}: the answer is longer than {} bytes", url, setup_bytes.size() - 1));
    site.setup_program.bytes = setup_bytes.size();
    EXPECT_TRUE(fetch_update().ok());
}

TEST_F(UpdateCheck, OnlyTheTestAuthorityIsTrustedBesideTheBuiltInRoots) {
    host.publish("0.11.0", setup_bytes);
    // With the extra roots cleared, the devserver's certificate no longer verifies, and the
    // manifest fetch fails.
    site.root_certificates.clear();  // the public roots alone
    auto checked = check();
    ASSERT_FALSE(checked.ok());
    EXPECT_TRUE(checked.error().text.starts_with("couldn't fetch " + host.address() + "/latest/update.json: "))
        << checked.error().text;
}

TEST_F(UpdateCheck, WithoutAGoodKeyNothingIsAccepted) {
    host.publish("0.11.0", setup_bytes);
    // An empty key list is refused by the check and the download alike, with the same sentence.
    EXPECT_EQ(check_for_update(site, program_version, {}).error().text, "no update-signing key is built in");
    EXPECT_EQ(download_and_verify(site, Entry{release_url("0.11.0"), "", "makeself"}, "0.11.0", {}).error().text,
              "no update-signing key is built in");
    auto checked = check();
    ASSERT_TRUE(checked.ok()) << checked.error().text;
    const Entry entry = std::get<check_outcome::NewerVersion>(checked.value()).entry;
    // Each trusted key is parsed when the download is verified. "%%%" fails as base64, and
    // "QUFBQQ==" decodes but isn't a 42-byte key line.
    EXPECT_EQ(download_and_verify(site, entry, "0.11.0", {"%%%"}).error().text,
              "a trusted key can't be read: it isn't base64");
    EXPECT_EQ(download_and_verify(site, entry, "0.11.0", {"QUFBQQ=="}).error().text,
              "a trusted key can't be read: the key line isn't 42 bytes long");
}

}  // namespace
}  // namespace corvane
