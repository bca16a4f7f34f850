// The live upload as a player has it, every part a real process on temp
// folders: corvane-devserver on a free loopback port (approving every
// sign-in), a World of Warcraft/_retail_/Logs folder, corvane-agent signed in
// to that server and running on that folder, and corvane-replay writing the
// game's log. For the end-to-end tests and the upload benchmark.
//
// Used from one thread. Children's output is read whenever the stack waits,
// so no child ever blocks on a full pipe; the destructor kills what still
// runs. Failures to start throw, so a test or a benchmark stops at once.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/api/http_client.h"
#include "tests/support/child_process.h"

namespace corvane::testing {

struct StackPrograms {
    std::string agent;
    std::string devserver;
    std::string replay;
};

// A file the processor holds.
struct HeldFile {
    std::string session;
    std::string name;
    std::uint64_t bytes = 0;
    bool finished = false;
};

class UploadStack {
public:
    UploadStack(StackPrograms programs, std::filesystem::path root, std::vector<std::string> devserver_arguments = {});
    ~UploadStack();
    UploadStack(const UploadStack&) = delete;
    UploadStack& operator=(const UploadStack&) = delete;

    const std::string& address() const { return address_; }
    const std::filesystem::path& logs() const { return logs_; }
    const std::filesystem::path& server_data() const { return server_data_; }
    // The environment corvane-agent runs with: its own settings folder and this server.
    std::map<std::string, std::string> agent_env() const;

    // corvane-agent run, with more environment when given.
    void start_agent(const std::map<std::string, std::string>& extra_env = {});
    ChildProcess& agent() { return *agent_; }
    ChildProcess& server() { return *server_; }
    // Ends the agent with a signal and waits for it; its output so far is kept in agent_log().
    void end_agent(int signal);
    // Everything the agents of this stack wrote to standard error, including what is still in the pipe.
    std::string agent_log();

    // Runs corvane-replay on the logs folder with these arguments and waits for it.
    void replay(const std::vector<std::string>& arguments, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Starts it and lets it run; it_ended() tells when it is done.
    void start_replay(const std::vector<std::string>& arguments);
    bool replay_running();

    // The files the processor holds, in every session.
    std::vector<HeldFile> held();
    std::optional<HeldFile> held(const std::string& name);
    // A file's bytes as the processor holds them.
    std::string download(const HeldFile& file);
    HttpResponse control(const std::string& method, const std::string& path, const std::string& json_body = "");
    void fault(const std::string& json);
    int faults_left();

    // Waits for a condition, checking it every few milliseconds and reading
    // the children's output meanwhile; false when the limit passed first.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // Waits until the processor holds exactly this log's bytes under the name.
    bool wait_for_copy(const std::string& name, const std::filesystem::path& log,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    void drain();

    StackPrograms programs_;
    std::filesystem::path root_;
    std::filesystem::path logs_;
    std::filesystem::path server_data_;
    std::unique_ptr<ChildProcess> server_;
    std::string address_;
    std::unique_ptr<ChildProcess> agent_;
    std::string ended_agents_log_;
    std::unique_ptr<ChildProcess> replay_;
    HttpClient http_;
};

}  // namespace corvane::testing
