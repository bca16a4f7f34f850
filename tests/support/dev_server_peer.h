// A corvane-devserver running inside the test process on a free loopback
// port, with its data in a temporary folder, and a small client for its
// control API. Tests that share a ManualClock with it move the server's time
// along with the agent's.
#pragma once

#include <memory>
#include <string>

#include "agent/api/http_client.h"
#include "devserver/dev_server.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

// Whether the server approves each sign-in code as it is made, or only when
// the test calls approve().
enum class Approval { ByTest, Automatic };

// A server that keeps the test's time.
devserver::DevServerOptions options_on(std::shared_ptr<const Clock> clock, Approval approval = Approval::ByTest);

class DevServerPeer {
public:
    explicit DevServerPeer(devserver::DevServerOptions options = {});
    ~DevServerPeer();

    const std::string& address() const { return server_->address(); }
    const std::filesystem::path& data_folder() const { return data_.path(); }

    // A request to the control API (or any path), answered whatever its status.
    HttpResponse call(const std::string& method, const std::string& path, const std::string& json_body = "");
    // Adds a fault from its JSON description; fails the test when refused.
    void fault(const std::string& json);
    // How many requests the faults still waiting will take, all together.
    int faults_left();
    void approve(const std::string& user_code, const std::string& display_name = "Dev Player");
    void deny(const std::string& user_code);
    void revoke(const std::string& token);
    // The user code of the newest sign-in code.
    std::string newest_user_code();

private:
    TempDir data_;
    std::unique_ptr<devserver::DevServer> server_;
    HttpClient control_;
};

// A devserver with auto-approve on a free port, keeping its data in a
// folder the test owns, so that a second one can start on the same data.
std::unique_ptr<devserver::DevServer> start_dev_server_on(const std::filesystem::path& data_folder);

}  // namespace corvane::testing
