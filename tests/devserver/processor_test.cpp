// The devserver's log processor, spoken to over loopback as an agent would:
// the session listing, pieces at offsets with gzip bodies, the refusals, what
// it keeps on disk, its control API and the session page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/api/api_client.h"
#include "agent/base/gzip.h"
#include "agent/base/text.h"
#include "tests/support/dev_server_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Fast compression is used for ordinary pieces; tests that want a tiny body for many bytes pass
// level 9.
std::string gzip(std::string_view bytes, int level = 1) { return GzipCompressor(level).compress(bytes).value(); }

constexpr const char* log_name = "WoWCombatLog-121426_201500.txt";
// A first line that is a COMBAT_LOG_VERSION header, so files built from it are not marked as
// broken logs.
const std::string header =
    "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1\n";

// Each test gets a server with its own clock and a live session opened by an automatically
// approved sign-in.
class ProcessorTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::DevServerPeer server{[this] {
        devserver::DevServerOptions options;
        options.clock = clock;
        // A file counts as finished after 1800 seconds with no new piece, and one piece may
        // decompress to at most 64 KiB.
        options.finish_after = 1800s;
        options.piece_limit = 64 * 1024;
        options.auto_approve = true;
        return options;
    }()};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    HttpClient http{HttpClient::Options{10s, "corvane-tests", {}}};
    // Initialisation follows declaration order: client must exist before sign_in uses it, and
    // token before the session opened with it.
    std::string token = sign_in();
    AgentSession session = client.open_live_session(token).value();

    std::string sign_in() {
        auto started = client.start_sign_in("Workstation");
        return std::get<SignedIn>(client.poll_token(started->device_code).value()).token;
    }
    // The processor is reached under the dev server's own address, at /processor.
    std::string session_url(const std::string& id) const { return server.address() + "/processor/v1/sessions/" + id; }

    // The offset is a string, so malformed offsets can be sent; the pass is optional, so its
    // absence can be tested; an empty session id means the fixture's session.
    Result<HttpResponse> send_piece(const std::string& name, const std::string& offset, std::string_view bytes,
                                    const std::optional<std::string>& pass, const std::string& session_id = "") {
        HttpRequest request{
            "POST",
            session_url(session_id.empty() ? session.session_id : session_id) + "/files/" + name + "?offset=" + offset,
            {{"content-encoding", "gzip"}, {"content-type", "application/octet-stream"}},
            gzip(bytes)};
        if (pass) request.headers.emplace_back("authorization", "Bearer " + *pass);
        return http.send(request);
    }
    // Throws when the request never got an answer; any HTTP status, refusals included, is
    // returned.
    HttpResponse piece(const std::string& name, std::uint64_t offset, std::string_view bytes) {
        auto answer = send_piece(name, std::to_string(offset), bytes, session.pass);
        if (!answer) throw std::runtime_error(answer.error().text);
        return std::move(answer.value());
    }
    HttpResponse listing(const std::optional<std::string>& pass) {
        HttpRequest request{"GET", session_url(session.session_id), {}, ""};
        if (pass) request.headers.emplace_back("authorization", "Bearer " + *pass);
        return http.send(request).value();
    }
    json files() {
        const auto answer = listing(session.pass);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return json::parse(answer.body)["files"];
    }
    // Reads the file as the processor stored it, going through utf8_path so names with non-ASCII
    // characters map to the right path.
    std::string stored(const std::string& name) {
        return testing::read_file(server.data_folder() / "sessions" / session.session_id / utf8_path(name));
    }
};

TEST_F(ProcessorTest, PiecesGoWhereTheFileStandsAndAreStoredRaw) {
    EXPECT_EQ(files(), json::array());
    EXPECT_EQ(session.processor_url, server.address() + "/processor");

    const std::string first = header + "12/14/2026 20:15:01.000-5  ZONE_CHANGE,2661,\"Cinderbrew Meadery\",23\n";
    const std::string second = "12/14/2026 20:15:02.500-5  SPELL_DAMAGE,Player-1305-0A1B2C3D,\"Tank\"\r\n";
    // A successful piece answers with the total bytes held for that file.
    auto answer = piece(log_name, 0, first);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(json::parse(answer.body), json({{"bytes", first.size()}}));
    EXPECT_EQ(json::parse(piece(log_name, first.size(), second).body)["bytes"], first.size() + second.size());
    const std::uint64_t held = first.size() + second.size();

    // A piece sent again (its answer lost on the way) is answered with what is held.
    answer = piece(log_name, 0, first);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(json::parse(answer.body)["bytes"], held);
    // One that repeats the end and goes on is taken from the end.
    answer = piece(log_name, first.size(), second + "tail");
    EXPECT_EQ(json::parse(answer.body)["bytes"], held + 4);

    // Not where the file stands.
    answer = piece(log_name, held + 100, "later");
    EXPECT_EQ(answer.status, 409);
    auto refusal = json::parse(answer.body);
    EXPECT_EQ(refusal["bytes"], held + 4);
    EXPECT_EQ(refusal["differs"], false);
    EXPECT_EQ(refusal["finished"], false);
    // Other bytes at offsets already held.
    answer = piece(log_name, 10, "other bytes");
    EXPECT_EQ(answer.status, 409);
    refusal = json::parse(answer.body);
    EXPECT_EQ(refusal["differs"], true);
    EXPECT_EQ(refusal["bytes"], held + 4);
    // A new name starts at 0 only.
    EXPECT_EQ(json::parse(piece("WoWCombatLog-121426_201500.r2.txt", 5, "x").body)["bytes"], 0);
    EXPECT_EQ(piece("WoWCombatLog-121426_201500.r2.txt", 0, header).status, 200);

    // What is stored is the decompressed bytes, and the control API serves the same bytes back.
    EXPECT_EQ(stored(log_name), first + second + "tail");
    const auto download = server.call("GET", "/dev/processor/sessions/" + session.session_id + "/files/" + log_name);
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, first + second + "tail");
    // In the order the names were made.
    EXPECT_EQ(files(), json::parse(R"([
        {"name": "WoWCombatLog-121426_201500.txt", "bytes": )" +
                                   std::to_string(held + 4) +
                                   R"(, "finished": false, "error": null},
        {"name": "WoWCombatLog-121426_201500.r2.txt", "bytes": )" +
                                   std::to_string(header.size()) + R"(, "finished": false, "error": null}])"));
}

TEST_F(ProcessorTest, PiecesAreStoredByteForByteWhateverTheyHold) {
    std::string bytes;
    // Every byte value 0 to 255, three times, so no value is changed or dropped on the way to
    // disk.
    for (int i = 0; i < 3 * 256; ++i) bytes += static_cast<char>(i % 256);
    std::uint64_t offset = 0;
    // Each 100-byte piece is sent at the offset the previous answer returned.
    for (std::size_t from = 0; from < bytes.size(); from += 100) {
        const auto answer = piece("WoWCombatLog.txt", offset, bytes.substr(from, 100));
        ASSERT_EQ(answer.status, 200) << answer.body;
        offset = json::parse(answer.body)["bytes"].get<std::uint64_t>();
    }
    EXPECT_EQ(stored("WoWCombatLog.txt"), bytes);
    // The bytes are kept even though the file is reported as not being a combat log.
    EXPECT_EQ(files()[0]["error"], "its first line isn't a COMBAT_LOG_VERSION line: not a combat log");
}

TEST_F(ProcessorTest, ThePassMustBeThisSessionsAndCurrent) {
    // Gives the pass field of a 401 body, or says how the answer differed, so each expectation
    // names the refusal reason.
    const auto refused = [](const Result<HttpResponse>& answer) -> std::string {
        if (!answer) return "not sent: " + answer.error().text;
        if (answer->status != 401) return "status " + std::to_string(answer->status);
        return json::parse(answer->body)["pass"].get<std::string>();
    };
    EXPECT_EQ(refused(listing(std::nullopt)), "no upload pass: send the session's pass as a bearer token");
    EXPECT_EQ(refused(send_piece(log_name, "0", header, std::nullopt)),
              "no upload pass: send the session's pass as a bearer token");
    // "made.up" has a dot like a pass but no valid signature.
    EXPECT_EQ(refused(send_piece(log_name, "0", header, "made.up")), "the upload pass isn't signed by this server");
    // The API token is no pass.
    EXPECT_EQ(refused(send_piece(log_name, "0", header, token)), "not an upload pass");

    // Another session's pass opens only that session.
    const auto other = client.open_backfill_session(token, "private").value();
    // A pass is tied to its session id: the other session's pass is refused here but accepted on
    // its own session.
    EXPECT_EQ(refused(send_piece(log_name, "0", header, other.pass)), "the upload pass is for another session");
    EXPECT_EQ(send_piece(log_name, "0", header, other.pass, other.session_id)->status, 200);

    // After one hour the pass has run out; renewing through the API with the token gives one that
    // works again.
    clock->advance(3600s);
    EXPECT_EQ(refused(send_piece(log_name, "0", header, session.pass)), "the upload pass has run out");
    const auto renewed = client.renew_pass(token, session.session_id).value();
    EXPECT_EQ(send_piece(log_name, "0", header, renewed.pass)->status, 200);
    EXPECT_FALSE(std::filesystem::exists(server.data_folder() / "sessions" / other.session_id / "made.up"));
}

TEST_F(ProcessorTest, NamesThatCouldLeaveTheSessionFolderAreRefused) {
    struct Case {
        std::string name;  // as it goes into the address
        long status;
    };
    // Names hold dot segments, backslashes, drive letters, control characters, a trailing dot, 256
    // characters, or Windows device names with or without an extension.
    const std::vector<Case> cases{
        // libcurl takes "files/.." as a dot segment: the address has no name left.
        {"..", 404},        {".hidden.txt", 400},      {"%2E%2E", 400},        {"a..b.txt", 400},
        {"a%5Cb.txt", 400}, {"C:log.txt", 400},        {"log.txt%00.gz", 400}, {"log%0A.txt", 400},
        {"log.txt.", 400},  {"..%2F..%2Fescape", 404}, {"a%2Fb.txt", 404},     {std::string(256, 'a'), 400},
        // Windows opens these devices whatever the folder and the extension.
        {"CON", 400},       {"nul.txt", 400},          {"Com1.log", 400},      {"lpt9", 400},
        {"AUX%20.txt", 400}, {"CONOUT$", 400},         {"com%C2%B9.txt", 400},
    };
    // Each name must be answered; a failed transport fails the case at once.
    for (const auto& c : cases) {
        auto answer = send_piece(c.name, "0", header, session.pass);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
    }
    EXPECT_EQ(files(), json::array());
    // Nothing was made anywhere in the data folder beyond the store's own files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.data_folder())) {
        EXPECT_TRUE(entry.path().filename().string().starts_with("devserver.sqlite3")) << entry.path();
    }
    // A session id that could be a path is no session.
    EXPECT_EQ(send_piece(log_name, "0", header, session.pass, "%2E%2E")->status, 404);
    // Names with spaces and other characters a log may be renamed to are fine.
    EXPECT_EQ(send_piece("WoWCombatLog%20(copy)%20%C3%A9.txt", "0", header, session.pass)->status, 200);
    EXPECT_EQ(stored("WoWCombatLog (copy) \xC3\xA9.txt"), header);
    // Only the device names themselves: names that start like one are files.
    for (const std::string name : {"COM10.txt", "Console.txt", "nul-run.txt"}) {
        EXPECT_EQ(send_piece(name, "0", header, session.pass)->status, 200) << name;
        EXPECT_EQ(stored(name), header) << name;
    }
}

TEST_F(ProcessorTest, AFileIsFinishedAfterTheQuietTimeOrWhenTold) {
    ASSERT_EQ(piece(log_name, 0, header).status, 200);
    // Quiet time counts from the last piece: 1799 seconds, then a new piece, then 1799 more, and
    // the file is still open.
    clock->advance(1799s);
    EXPECT_EQ(files()[0]["finished"], false);
    ASSERT_EQ(piece(log_name, header.size(), "more\n").status, 200);
    clock->advance(1799s);
    EXPECT_EQ(files()[0]["finished"], false);
    // At exactly 1800 seconds after the last piece the file is finished.
    clock->advance(1s);
    EXPECT_EQ(files()[0]["finished"], true);
    // A finished file refuses pieces with 409, finished true and an error naming the file; bytes
    // is the size that includes "more\n".
    const auto late = piece(log_name, header.size() + 5, "late\n");
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(json::parse(late.body), json::parse(R"({"bytes": )" + std::to_string(header.size() + 5) +
                                                  R"(, "differs": false, "finished": true, "error":
                                                  "WoWCombatLog-121426_201500.txt is finished: it takes nothing more"})"));

    const std::string other = "WoWCombatLog-121426_220000.txt";
    ASSERT_EQ(piece(other, 0, header).status, 200);
    // The control API can finish a file at once; later pieces for it are answered with finished
    // true.
    const auto finished =
        server.call("POST", "/dev/processor/sessions/" + session.session_id + "/files/" + other + "/finish");
    EXPECT_EQ(finished.status, 200);
    EXPECT_EQ(json::parse(finished.body)["finished"], true);
    EXPECT_EQ(files()[1]["finished"], true);
    EXPECT_EQ(json::parse(piece(other, header.size(), "x").body)["finished"], true);
    // Finishing a file the session does not have answers 404.
    EXPECT_EQ(server.call("POST", "/dev/processor/sessions/" + session.session_id + "/files/none.txt/finish").status,
              404);
}

TEST_F(ProcessorTest, BodiesMustBeGzipAndWithinTheLimit) {
    const std::string url = session_url(session.session_id) + "/files/" + log_name + "?offset=0";
    const HttpHeaders with_pass{{"authorization", "Bearer " + session.pass}};
    // Adds the pass to the given headers and returns the status, or -1 when no answer came.
    const auto status_of = [&](HttpHeaders headers, const std::string& body, const std::string& address) {
        headers.insert(headers.end(), with_pass.begin(), with_pass.end());
        auto answer = http.send({"POST", address, headers, body});
        return answer ? answer->status : -1;
    };
    const HttpHeaders gzip_body{{"content-encoding", "gzip"}};
    // A small body that decompresses beyond the limit: refused before it is all read.
    EXPECT_EQ(status_of(gzip_body, gzip(std::string(64 * 1024 + 1, '\0'), 9), url), 413);
    // One whose trailer says it is small.
    std::string lying = gzip(std::string(64 * 1024 + 1, '\0'), 9);
    // Overwriting the trailer's size field with a small value does not help, so the limit is kept
    // by counting bytes as they come out, not by trusting the trailer.
    lying.replace(lying.size() - 4, 4, std::string("\x10\0\0\0", 4));
    EXPECT_EQ(status_of(gzip_body, lying, url), 413);
    // Without content-encoding gzip the piece is refused with 415; a body that is not gzip is
    // refused with 400.
    EXPECT_EQ(status_of({}, header, url), 415);
    EXPECT_EQ(status_of(gzip_body, "not gzip at all", url), 400);
    std::string cut = gzip(header);
    cut[cut.size() - 6] ^= 0x55;  // a wrong checksum
    EXPECT_EQ(status_of(gzip_body, cut, url), 400);
    // Empty, negative, exponent, trailing-letter and 20-digit offsets are all 400;
    // 99999999999999999999 is over 18446744073709551615, the largest 64-bit value.
    for (const std::string offset : {"", "-1", "1e3", "12a", "99999999999999999999"}) {
        EXPECT_EQ(status_of(gzip_body, gzip(header),
                            session_url(session.session_id) + "/files/" + log_name + "?offset=" + offset),
                  400)
            << offset;
    }
    // None of the refused pieces created a file.
    EXPECT_EQ(files(), json::array());
    // The connection pool still works after the refusals that ended connections.
    EXPECT_EQ(piece(log_name, 0, std::string(64 * 1024, 'a')).status, 200);
    // Several gzip members make one piece, as gzip reads them.
    const std::string more = "first part\n";
    // Offset 65536 is where the 64 KiB piece left the file; the two members together decompress to
    // "first part\n".
    const auto members = http.send({"POST",
                                    session_url(session.session_id) + "/files/" + log_name + "?offset=65536",
                                    {{"content-encoding", "gzip"}, {"authorization", "Bearer " + session.pass}},
                                    gzip(more.substr(0, 5)) + gzip(more.substr(5))});
    EXPECT_EQ(members->status, 200) << members->body;
    EXPECT_EQ(stored(log_name), std::string(64 * 1024, 'a') + more);
}

TEST_F(ProcessorTest, FaultsReachTheProcessorsPaths) {
    // A fault with a count answers the next two matching requests with 503 and its body, then
    // requests go through.
    server.fault(R"({"path": "/processor/*", "method": "POST", "count": 2, "status": 503,
                     "body": {"error": "busy"}})");
    auto answer = piece(log_name, 0, header);
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(json::parse(answer.body)["error"], "busy");
    EXPECT_EQ(piece(log_name, 0, header).status, 503);
    EXPECT_EQ(piece(log_name, 0, header).status, 200);

    // libcurl sends a request again, once, on a fresh connection when a kept
    // one dies before an answer: a drop shows only when the fresh one drops too.
    server.fault(R"({"path": "/processor/*", "method": "POST", "count": 2, "drop": true})");
    // A count of 2 drops both the first try and libcurl's one retry, so the client sees a failed
    // request.
    EXPECT_FALSE(send_piece(log_name, std::to_string(header.size()), "dropped\n", session.pass));
    server.call("DELETE", "/dev/faults");
    // A 401 as if the pass was refused, then the listing's own fault.
    server.fault(R"({"path": "/processor/*", "method": "POST", "status": 401, "body": {"pass": "refused once"}})");
    answer = piece(log_name, header.size(), "kept\n");
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(json::parse(answer.body)["pass"], "refused once");
    server.fault("{\"path\": \"/processor/v1/sessions/" + session.session_id + "\", \"status\": 404}");
    EXPECT_EQ(listing(session.pass).status, 404);
    EXPECT_EQ(server.faults_left(), 0);

    // The 401 and the drops stored nothing, so the file still ends at header.size() and "kept\n"
    // goes there.
    EXPECT_EQ(piece(log_name, header.size(), "kept\n").status, 200);
    EXPECT_EQ(stored(log_name), header + "kept\n");
}

TEST_F(ProcessorTest, TheControlApiListsTheSessionsFiles) {
    ASSERT_EQ(piece(log_name, 0, header).status, 200);
    // The control API lists every session with its files, and a session's own listing matches what
    // the agent's pass sees.
    const auto sessions = json::parse(server.call("GET", "/dev/processor/sessions").body)["sessions"];
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["session"], session.session_id);
    EXPECT_EQ(sessions[0]["files"][0]["bytes"], header.size());
    EXPECT_EQ(json::parse(server.call("GET", "/dev/processor/sessions/" + session.session_id).body)["files"], files());
    EXPECT_EQ(server.call("GET", "/dev/processor/sessions/" + session.session_id + "/files/none.txt").status, 404);
    // An unknown file and ".." both answer 404.
    EXPECT_EQ(server.call("GET", "/dev/processor/sessions/" + session.session_id + "/files/..").status, 404);
}

TEST_F(ProcessorTest, TheSessionPageShowsTheLogsKeysAndBossFights) {
    // A key whose zone holds markup, and a boss fight that has started but not ended.
    const std::string start =
        header + "12/14/2026 20:16:00.000-5  ZONE_CHANGE,2660,\"Ara-Kara, City of Echoes\",23\n" +
        "12/14/2026 20:16:05.000-5  CHALLENGE_MODE_START,\"Ara-Kara, <i>City</i>\",2660,503,12,[10,147,9]\n" +
        "12/14/2026 20:19:00.000-5  ENCOUNTER_START,2926,\"Avanoxx\",8,5,2660\n";
    ASSERT_EQ(piece(log_name, 0, start).status, 200);
    const auto me = client.me(token).value();
    HttpClient browser{HttpClient::Options{10s, "a browser", {}}};
    // The dashboard address comes from the me answer, not built by the test.
    auto page = browser.send({"GET", *me.dashboard_url, {}, ""}).value();
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Ara-Kara, &lt;i&gt;City&lt;/i&gt;"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("<i>"), std::string::npos);
    // The key level is shown as "+12", and the running fight as "under way" with its start stamp.
    EXPECT_NE(page.body.find("<td>+12</td>"), std::string::npos);
    EXPECT_NE(page.body.find("<td>Avanoxx</td><td>Mythic Keystone</td><td>12/14/2026 20:19:00.000-5</td>"
                             "<td>under way</td>"),
              std::string::npos);
    // The page asks the browser to reload itself.
    EXPECT_NE(page.body.find("http-equiv=\"refresh\""), std::string::npos);

    // It grows with the log.
    const std::string more =
        "12/14/2026 20:20:35.000-5  ENCOUNTER_END,2926,\"Avanoxx\",8,5,1,95432\n"
        "12/14/2026 20:45:10.000-5  CHALLENGE_MODE_END,2660,1,12,1745000,331.5,2710.9\n";
    ASSERT_EQ(piece(log_name, start.size(), more).status, 200);
    page = browser.send({"GET", server.address() + "/dashboard?session=" + session.session_id, {}, ""}).value();
    // 95 seconds shows as 1:35; the key runs from 20:16:05 to 20:45:10, shown as 29:05.
    EXPECT_NE(page.body.find("<td>killed</td><td>1:35</td>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("<td>completed</td><td>29:05</td><td>in time, 0:55 to spare</td>"), std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("build 12.0.1, advanced logging on"), std::string::npos);
    // The picture of the log comes before its tables, and the page follows the log with its own script.
    const auto picture = page.body.find("<svg class=\"night\"");
    ASSERT_NE(picture, std::string::npos);
    EXPECT_LT(picture, page.body.find("<h3>Keys</h3>"));
    EXPECT_NE(page.body.find("<g class=\"pull kill\"><title>Avanoxx (Mythic Keystone) &#8212; kill 1:35</title>"),
              std::string::npos);
    EXPECT_NE(page.body.find("<script src=\"/dashboard/live.js\" defer></script>"), std::string::npos);
    // The content security policy lets the page load its own script and fetch from its own origin.
    EXPECT_NE(page.header("content-security-policy")->find("script-src 'self'; connect-src 'self'"), std::string::npos);
    const auto script = browser.send({"GET", server.address() + "/dashboard/live.js", {}, ""}).value();
    EXPECT_EQ(script.status, 200);
    EXPECT_TRUE(script.header("content-type")->starts_with("text/javascript"));
    EXPECT_NE(script.body.find("fetch(location.href"), std::string::npos);

    // The overview links to each session's page; an unknown session answers 404.
    const auto overview = browser.send({"GET", server.address() + "/dashboard", {}, ""}).value();
    EXPECT_NE(overview.body.find("/dashboard?session=" + session.session_id), std::string::npos);
    EXPECT_EQ(browser.send({"GET", server.address() + "/dashboard?session=nope", {}, ""})->status, 404);
}

TEST(ProcessorData, FilesOutliveARestart) {
    testing::TempDir data;
    const auto start = [&] { return testing::start_dev_server_on(data.path()); };
    HttpClient http{HttpClient::Options{10s, "corvane-tests", {}}};
    // Sends one gzip piece to the given server, since the address changes when the server
    // restarts.
    const auto send = [&](const std::string& address, const AgentSession& session, const std::string& name,
                          std::uint64_t offset, const std::string& bytes) {
        return http
            .send({"POST",
                   address + "/processor/v1/sessions/" + session.session_id + "/files/" + name +
                       "?offset=" + std::to_string(offset),
                   {{"authorization", "Bearer " + session.pass}, {"content-encoding", "gzip"}},
                   gzip(bytes)})
            .value();
    };
    AgentSession session;
    std::string token;
    {
        auto server = start();
        ApiClient client(server->address(), 10s, FrontEnd::Cli);
        auto started = client.start_sign_in("Workstation");
        token = std::get<SignedIn>(client.poll_token(started->device_code).value()).token;
        session = client.open_live_session(token).value();
        // b.txt is made before a.txt and is then finished through the control API, so the restart
        // must keep both order and finished state.
        ASSERT_EQ(send(server->address(), session, "b.txt", 0, header).status, 200);
        ASSERT_EQ(send(server->address(), session, "a.txt", 0, header).status, 200);
        ASSERT_EQ(
            http.send({"POST",
                       server->address() + "/dev/processor/sessions/" + session.session_id + "/files/b.txt/finish",
                       {},
                       ""})
                ->status,
            200);
    }
    auto server = start();
    ApiClient client(server->address(), 10s, FrontEnd::Cli);
    // A fresh pass is got through the API after the restart before the processor is spoken to.
    session.pass = client.renew_pass(token, session.session_id)->pass;
    auto listing = http.send({"GET",
                              server->address() + "/processor/v1/sessions/" + session.session_id,
                              {{"authorization", "Bearer " + session.pass}},
                              ""});
    const auto files = json::parse(listing->body)["files"];
    ASSERT_EQ(files.size(), 2u);
    // Files are listed in the order they were made, and b.txt is still finished after the restart.
    EXPECT_EQ(files[0]["name"], "b.txt");
    EXPECT_EQ(files[0]["finished"], true);
    EXPECT_EQ(files[1]["name"], "a.txt");
    EXPECT_EQ(files[1]["finished"], false);
    // a.txt continues where it stood before the restart, at header.size().
    EXPECT_EQ(send(server->address(), session, "a.txt", header.size(), "on\n").status, 200);
}

}  // namespace
}  // namespace corvane
