// The devserver as the update host inside the test process: HTTPS with a
// certificate of the test build's throwaway authority, an updates folder the
// test fills, and releases signed by the real minisign command with the test
// build's throwaway keys (or the other key, to be refused).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "agent/update/update_check.h"
#include "devserver/dev_server.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

// The test build's folder of throwaway update keys and certificates.
std::filesystem::path test_update_folder();

struct SignOptions {
    std::string key = "signing";  // or "other": a key the build doesn't trust
    // The trusted comment; empty: minisign's own, naming the signed file.
    std::string trusted_comment;
    bool legacy = false;
};

// The .minisig text of file, as the minisign command writes it.
std::string minisign_signature(const std::filesystem::path& file, const SignOptions& options = {});

class UpdateHost {
public:
    UpdateHost();

    // https://127.0.0.1:{port}
    const std::string& address() const { return server_->address(); }
    std::string host() const;
    // The site as this build sees it, pointed at this host.
    UpdateSite site() const;
    devserver::DevServer& server() { return *server_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    // Puts a setup program in the folder under file_name; its address.
    std::string put_release(const std::string& file_name, const std::string& bytes);
    // Writes update.json naming one entry for this system.
    void put_manifest(const std::string& version, const std::string& url, const std::string& signature_text,
                      const std::string& format = "makeself");
    void put_manifest_text(const std::string& text);
    // A release and a manifest for it, signed as asked.
    void publish(const std::string& version, const std::string& bytes, const SignOptions& options = {});
    static std::string release_name(const std::string& version);

private:
    TempDir folder_;
    TempDir data_;
    std::unique_ptr<devserver::DevServer> server_;
};

}  // namespace corvane::testing
