/*
 * Builds the live upload stack out of real child processes and drives it from the test's thread.
 * The constructor starts the devserver on a port the system picks, cuts its address out of the
 * devserver's output, and runs the agent's one-off folder and login commands against it;
 * start_agent and start_replay add the other two children later. Every wait goes through
 * wait_until, which drains all children's pipes between checks. The processor's state is read over
 * the devserver's /dev routes through control, which throws only when no response arrives and
 * leaves judging the status to its callers.
 */
#include "tests/support/upload_stack.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

namespace corvane::testing {

namespace {

// How often wait_until checks its condition; since each check also drains, about this long passes
// at most between reads of the children's pipes.
constexpr auto checking_interval = std::chrono::milliseconds(20);

// A path segment of an address: everything but the unreserved characters escaped.
std::string url_segment(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // isalnum needs a value that fits unsigned char, so bytes of 0x80 and up go through this
        // cast; each such byte of a multi-byte character is escaped on its own, e.g. "a b" becomes
        // "a%20b".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

}  // namespace

UploadStack::UploadStack(StackPrograms programs, std::filesystem::path root,
                         std::vector<std::string> devserver_arguments)
    : programs_(std::move(programs)),
      root_(std::move(root)),
      logs_(root_ / "World of Warcraft" / "_retail_" / "Logs"),
      server_data_(root_ / "server"),
      http_(HttpClient::Options{std::chrono::seconds(30), "corvane-tests", {}}) {
    // Made before anything uses it: the agent's folder command below names it and replay writes
    // into it.
    std::filesystem::create_directories(logs_);
    // Port 0 lets the system choose a free port; the real one is read back from the devserver's
    // output below.
    std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--auto-approve",     "--poll-interval",
                                       "0",        "--data",      server_data_.string()};
    arguments.insert(arguments.end(), devserver_arguments.begin(), devserver_arguments.end());
    server_ = std::make_unique<ChildProcess>(programs_.devserver, arguments,
                                             std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
    if (!server_->wait_for_output("listening on ", std::chrono::seconds(10))) {
        throw std::runtime_error("the devserver didn't start: " + server_->err());
    }
    // The address ends at the space before " (data in", so waiting for that text makes sure the
    // whole address has arrived before it is cut out.
    server_->wait_for_output(" (data in", std::chrono::seconds(5));
    const std::string& out = server_->out();
    // 13 is the length of "listening on "; the address runs from there to the next space.
    const auto from = out.find("listening on ") + 13;
    address_ = out.substr(from, out.find(' ', from) - from);

    // The folder is set before login, and both use agent_env, so they write into the same settings
    // folder that start_agent's run later uses; any non-zero exit throws with both output streams.
    for (const auto& command : {std::vector<std::string>{"folder", logs_.string()}, {"login", "--no-browser"}}) {
        const auto result = run_program(programs_.agent, command, agent_env());
        if (result.status != 0) {
            throw std::runtime_error("corvane-agent " + command[0] + " failed: " + result.out + result.err);
        }
    }
}

// The members go in reverse order of declaration: the HTTP client, then replay, then the agent,
// and the devserver last.
UploadStack::~UploadStack() = default;

// Every agent run, the setup commands in the constructor included, gets this same environment, so
// all of them share root/config and this server.
std::map<std::string, std::string> UploadStack::agent_env() const {
    return {{"CORVANE_CONFIG_DIR", (root_ / "config").string()},
            {"CORVANE_SERVER", address_},
            {"HOME", root_.string()},
            {"PATH", "/usr/bin:/bin"}};
}

void UploadStack::start_agent(const std::map<std::string, std::string>& extra_env) {
    auto env = agent_env();
    // An entry in extra_env replaces the base one of the same name, so a test can point one agent
    // at another server or settings folder.
    for (const auto& [name, value] : extra_env) env[name] = value;
    agent_ = std::make_unique<ChildProcess>(programs_.agent, std::vector<std::string>{"run"}, env);
}

void UploadStack::end_agent(int signal) {
    // With no agent running there is nothing to end, so a second call does nothing.
    if (!agent_) return;
    agent_->signal(signal);
    agent_->wait(std::chrono::seconds(10));
    // Standard error is kept before the ChildProcess goes away, so agent_log still holds what
    // every ended agent wrote, in order.
    ended_agents_log_ += agent_->err();
    agent_.reset();
}

std::string UploadStack::agent_log() {
    // Drained first, so lines still waiting in the pipes are counted too.
    drain();
    return ended_agents_log_ + (agent_ ? agent_->err() : "");
}

void UploadStack::start_replay(const std::vector<std::string>& arguments) {
    // The logs folder is always replay's first argument, ahead of the caller's.
    std::vector<std::string> all{logs_.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    replay_ = std::make_unique<ChildProcess>(programs_.replay, all,
                                             std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
}

bool UploadStack::replay_running() {
    if (!replay_) return false;
    // Reading the output on every poll keeps a talkative replay from stalling on a full pipe while
    // the caller waits for it to end.
    replay_->drain();
    return replay_->running();
}

void UploadStack::replay(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    start_replay(arguments);
    // On timeout this throws with replay still running; otherwise the short wait below only
    // collects the exit status of a process that has already stopped.
    if (!wait_until([&] { return !replay_running(); }, limit)) throw std::runtime_error("corvane-replay ran too long");
    const auto status = replay_->wait(std::chrono::seconds(1));
    if (status != 0) throw std::runtime_error("corvane-replay failed: " + replay_->err());
}

void UploadStack::drain() {
    for (auto* child : {server_.get(), agent_.get(), replay_.get()}) {
        if (child) child->drain();
    }
}

// The condition is checked after each drain and before the deadline, so it runs at least once even
// with a zero limit.
bool UploadStack::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        drain();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(checking_interval);
    }
}

HttpResponse UploadStack::control(const std::string& method, const std::string& path, const std::string& json_body) {
    // Only a failed exchange throws; a 404 or 500 comes back for the caller to judge.
    auto response = http_.send({method, address_ + path, {{"content-type", "application/json"}}, json_body});
    if (!response) throw std::runtime_error(method + " " + path + ": " + response.error().text);
    return std::move(response.value());
}

std::vector<HeldFile> UploadStack::held() {
    // Expects sessions, each with its session name and a files list of name, bytes and finished; a
    // missing or mistyped field makes the JSON library throw.
    const auto answer = nlohmann::json::parse(control("GET", "/dev/processor/sessions").body);
    std::vector<HeldFile> files;
    for (const auto& session : answer["sessions"]) {
        for (const auto& file : session["files"]) {
            files.push_back(HeldFile{session["session"].get<std::string>(), file["name"].get<std::string>(),
                                     file["bytes"].get<std::uint64_t>(), file["finished"].get<bool>()});
        }
    }
    return files;
}

std::optional<HeldFile> UploadStack::held(const std::string& name) {
    std::optional<HeldFile> found;
    // The newest session's copy, when a log went up in more than one.
    for (auto& file : held()) {
        // Each match replaces the one before, so the last one listed is kept.
        if (file.name == name) found = std::move(file);
    }
    return found;
}

std::string UploadStack::download(const HeldFile& file) {
    // Each part is escaped as its own path segment, so a slash or space in a session or file name
    // can't change the route.
    auto answer =
        control("GET", "/dev/processor/sessions/" + url_segment(file.session) + "/files/" + url_segment(file.name));
    if (answer.status != 200) throw std::runtime_error("downloading " + file.name + ": " + answer.body);
    return std::move(answer.body);
}

void UploadStack::fault(const std::string& json) {
    const auto answer = control("POST", "/dev/faults", json);
    if (answer.status != 200) throw std::runtime_error("the fault was refused: " + answer.body);
}

int UploadStack::faults_left() {
    const auto listing = nlohmann::json::parse(control("GET", "/dev/faults").body);
    int left = 0;
    // Sums every fault's count: faults with counts 2 and 1 leave 3.
    for (const auto& fault : listing["faults"]) left += fault["count"].get<int>();
    return left;
}

bool UploadStack::wait_for_copy(const std::string& name, const std::filesystem::path& log,
                                std::chrono::milliseconds limit) {
    std::optional<HeldFile> file;
    const bool whole = wait_until(
        [&] {
            std::error_code error;
            // The error_code form returns instead of throwing while the log doesn't exist yet; the
            // condition is then simply false.
            const auto size = std::filesystem::file_size(log, error);
            file = held(name);
            return !error && file && file->bytes == size;
        },
        limit);
    // An equal byte count is not enough: the held copy is downloaded and compared with the log as
    // it stands now; this only runs once the wait succeeded, so file is set.
    return whole && download(*file) == read_file(log);
}

}  // namespace corvane::testing
