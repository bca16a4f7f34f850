// The devserver's own behaviour beyond what the agent's client tests cover:
// the approval page, what it keeps on disk, its signed passes and its
// control API.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/base/base64url.h"
#include "agent/api/api_client.h"
#include "devserver/crypto.h"
#include "devserver/upload_pass.h"
#include "tests/support/dev_server_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Builds an application/x-www-form-urlencoded body: keys go in as they are, in the map's sorted
// order, and every value byte other than an ASCII letter, digit or '-' becomes %XX in upper-case
// hex, so "Brenna <b>" is sent as "Brenna%20%3Cb%3E".
std::string form(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
        if (!body.empty()) body += '&';
        body += key + '=';
        for (const char c : value) {
            // std::isalnum needs a value that fits unsigned char; a negative char, as any byte of
            // a multibyte UTF-8 character is, would be undefined behaviour.
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) || c == '-') {
                body += c;
            } else {
                body += fmt::format("%{:02X}", byte);
            }
        }
    }
    return body;
}

class DevServerTest : public ::testing::Test {
protected:
    // The test owns a manual clock, so code expiry and polling move only when a test calls
    // advance.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The options are built in an immediately called lambda so the server is made with this test's
    // clock; that needs clock declared above server, since members are initialised in declaration
    // order.
    testing::DevServerPeer server{[this] {
        devserver::DevServerOptions options;
        options.clock = clock;
        // A 64-byte limit on decompressed character data lets a 100-byte gzip body show the 413
        // refusal.
        options.character_data_limit = 64;
        return options;
    }()};
    // The agent's client and the browser below share the server but not a connection pool or user
    // agent, as a person's browser and the agent would.
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    HttpClient browser{HttpClient::Options{10s, "a browser", {}}};

    HttpResponse get_page(const std::string& path) {
        return browser.send({"GET", server.address() + path, {}, ""}).value();
    }
    HttpResponse post_form(const std::map<std::string, std::string>& fields) {
        return browser
            .send({"POST",
                   server.address() + "/device",
                   {{"content-type", "application/x-www-form-urlencoded"}},
                   form(fields)})
            .value();
    }
    // Nothing approves codes on its own in this fixture, so the code is approved through the peer
    // before the single poll can return SignedIn.
    std::string signed_in_token() {
        auto started = client.start_sign_in("Workstation");
        server.approve(started->user_code);
        return std::get<SignedIn>(client.poll_token(started->device_code).value()).token;
    }
};

TEST_F(DevServerTest, APersonApprovesOrDeniesTheCodeOnThePage) {
    // A device name with markup shows whether the approval page escapes what the agent sends.
    auto started = client.start_sign_in("<script>alert(1)</script>");
    ASSERT_TRUE(started);
    const std::string code = started->user_code;

    auto asking = get_page("/device");
    EXPECT_EQ(asking.status, 200);
    EXPECT_NE(asking.body.find("name=\"user_code\""), std::string::npos);

    // Typed in lower case, without the dash.
    std::string typed = code.substr(0, 4) + code.substr(5);
    // Together with dropping the dash, lower-casing checks that the page matches codes whatever
    // their case and dash: a code "ABCD-EFGH" is looked up as "abcdefgh".
    std::transform(typed.begin(), typed.end(), typed.begin(), [](char c) { return char(std::tolower(c)); });
    auto page = get_page("/device?user_code=" + typed);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << page.body;
    // No raw script tag may reach the page; the escaped form above must be the only copy.
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_NE(page.body.find(code), std::string::npos);
    // The page refuses framing and, by its content security policy, loads nothing by default.
    EXPECT_EQ(page.header("x-frame-options"), "DENY");
    EXPECT_NE(page.header("content-security-policy")->find("default-src 'none'"), std::string::npos);

    // Only approve and deny are actions; a name that is only a space is refused as well.
    EXPECT_EQ(post_form({{"user_code", code}, {"action", "maybe"}}).status, 400);
    EXPECT_EQ(post_form({{"user_code", code}, {"action", "approve"}, {"display_name", " "}}).status, 400);
    auto approved = post_form({{"user_code", code}, {"action", "approve"}, {"display_name", "Brenna <b>"}});
    EXPECT_EQ(approved.status, 200);
    EXPECT_NE(approved.body.find("Brenna &lt;b&gt;"), std::string::npos) << approved.body;
    // Once a code is approved, a later deny conflicts with it and is refused with 409.
    EXPECT_EQ(post_form({{"user_code", code}, {"action", "deny"}}).status, 409);

    clock->advance(5s);
    auto polled = client.poll_token(started->device_code);
    ASSERT_TRUE(polled);
    // The client gets the name exactly as typed; escaping happens only on the page.
    EXPECT_EQ(std::get<SignedIn>(polled.value()).user.display_name, "Brenna <b>");

    auto denied = client.start_sign_in("Workstation");
    EXPECT_EQ(post_form({{"user_code", denied->user_code}, {"action", "deny"}}).status, 200);
    // A denied code ends the poll with AccessDenied instead of leaving it pending.
    EXPECT_EQ(client.poll_token(denied->device_code).value(), TokenPoll(token_poll::AccessDenied{}));

    auto late = client.start_sign_in("Workstation");
    clock->advance(900s);
    // 900 seconds after a sign-in starts, its code is gone: both the page and the form answer 410,
    // while a code never issued answers 404.
    EXPECT_EQ(get_page("/device?user_code=" + late->user_code).status, 410);
    EXPECT_EQ(post_form({{"user_code", late->user_code}, {"action", "approve"}, {"display_name", "A"}}).status, 410);
    EXPECT_EQ(get_page("/device?user_code=ZZZZ-ZZZZ").status, 404);
}

TEST_F(DevServerTest, KeepsTokensAndCodesOnlyAsHashes) {
    auto started = client.start_sign_in("Workstation");
    server.approve(started->user_code);
    const std::string token = std::get<SignedIn>(client.poll_token(started->device_code).value()).token;
    ASSERT_TRUE(client.me(token));

    std::string stored;
    // Reads every file at the top of the data folder into one string, so a raw token or device
    // code anywhere in the store would be found.
    for (const auto& entry : std::filesystem::directory_iterator(server.data_folder())) {
        stored += testing::read_file(entry.path());
    }
    // The token must be there as its SHA-256 hex digest, while neither the token nor the device
    // code appears as plain text.
    EXPECT_NE(stored.find(devserver::sha256_hex(token)), std::string::npos);
    EXPECT_EQ(stored.find(token), std::string::npos);
    EXPECT_EQ(stored.find(started->device_code), std::string::npos);
}

TEST(DevServerData, SignInsAndPassesOutliveARestart) {
    testing::TempDir data;
    // Both servers use the same data folder; the inner block ends the first server before the
    // second one starts on the same files.
    const auto start = [&] { return testing::start_dev_server_on(data.path()); };
    std::string token;
    std::string pass;
    {
        auto server = start();
        ApiClient client(server->address(), 10s, FrontEnd::Cli);
        auto started = client.start_sign_in("Workstation");
        // No approval step is taken here: the first poll already returns a token.
        token = std::get<SignedIn>(client.poll_token(started->device_code).value()).token;
        pass = client.open_live_session(token)->pass;
    }
    auto server = start();
    ApiClient client(server->address(), 10s, FrontEnd::Cli);
    auto me = client.me(token);
    ASSERT_TRUE(me) << me.error().text();
    // The restarted server still knows the token and the name it was signed in with.
    EXPECT_EQ(me->user.display_name, "Dev Player");
    // The same live session goes on.
    EXPECT_TRUE(client.open_live_session(token)->resumed);

    // The pass's first part says when it was issued and when it runs out.
    const auto claims = json::parse(from_base64url(pass.substr(0, pass.find('.'))).value());
    // The claims before the first dot are base64url JSON whose exp is iat plus 3600, so a pass
    // lives one hour.
    EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(), 3600);
}

TEST(DevServerData, ABusyPortIsAnError) {
    testing::TempDir data;
    devserver::DevServerOptions options;
    // Port 0 lets the system pick a free port for the first server; the second server is then
    // asked for that same port.
    options.port = 0;
    options.data_folder = data / "first";
    auto first = devserver::DevServer::start(options);
    ASSERT_TRUE(first) << first.error().text;
    options.port = (*first)->port();
    options.data_folder = data / "second";
    auto second = devserver::DevServer::start(options);
    ASSERT_FALSE(second);
    // The error names the loopback address and the port that was taken.
    EXPECT_EQ(second.error().text,
              "can't listen on 127.0.0.1:" + std::to_string(options.port) + " (is another server there?)");
}

TEST(UploadPasses, AreCheckedAgainstTheSecretAndTheirTime) {
    const devserver::PassSigner signer("secret");
    // The claims are the session id, the issue time and the expiry: here 1000 and 4600.
    const std::string pass = signer.sign({"session-1", 1000, 4600});
    // 2000 lies between issue and expiry, so the pass is accepted and its session id comes back.
    auto claims = signer.check(pass, 2000);
    ASSERT_TRUE(claims) << claims.error().text;
    EXPECT_EQ(claims->session_id, "session-1");

    // At exactly the expiry time, 4600, the pass has already run out.
    EXPECT_EQ(signer.check(pass, 4600).error().text, "the upload pass has run out");
    // A pass signed with a different secret fails the signature check even while its time is
    // valid.
    EXPECT_EQ(devserver::PassSigner("other").check(pass, 2000).error().text,
              "the upload pass isn't signed by this server");
    std::string tampered = pass;
    // Changes one character in the claims part, so the signature no longer matches.
    tampered[3] = tampered[3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(signer.check(tampered, 2000));
    // A string with no dot cannot be split into claims and signature and is refused.
    EXPECT_FALSE(signer.check("no dot", 2000));
}

TEST_F(DevServerTest, TheControlApiEndsTokensAndSessions) {
    const std::string token = signed_in_token();
    auto session = client.open_live_session(token);
    ASSERT_TRUE(session);
    // Ending a session through the control API makes its pass renewal answer 404, and the next
    // open starts a new session instead of resuming.
    EXPECT_EQ(server.call("POST", "/dev/sessions/" + session->session_id + "/end").status, 200);
    EXPECT_EQ(client.renew_pass(token, session->session_id).error().status, 404);
    EXPECT_FALSE(client.open_live_session(token)->resumed);

    // An expired token makes the client report NotSignedIn, not a transport error.
    EXPECT_EQ(server.call("POST", "/dev/tokens/expire", json{{"token", token}}.dump()).status, 200);
    auto expired = client.me(token);
    ASSERT_FALSE(expired);
    EXPECT_EQ(expired.error().kind, ApiError::Kind::NotSignedIn);

    // The control API refuses a revoke with no token, approval of an unknown code, and a fault
    // lacking a status, having status 99 or lacking a path.
    EXPECT_EQ(server.call("POST", "/dev/tokens/revoke", "{}").status, 400);
    EXPECT_EQ(server.call("POST", "/dev/codes/ZZZZ-ZZZZ/approve").status, 404);
    EXPECT_EQ(server.call("POST", "/dev/faults", R"({"path": "/v1/agent/me"})").status, 400);
    EXPECT_EQ(server.call("POST", "/dev/faults", R"({"path": "/v1/agent/me", "status": 99})").status, 400);
    EXPECT_EQ(server.call("POST", "/dev/faults", R"({"status": 500})").status, 400);
}

// The agent sends up to 64 characters of the computer's name, emoji included.
TEST_F(DevServerTest, DeviceNamesAreCountedInCharacters) {
    // 64 characters of four bytes each: 256 bytes, yet it must be accepted.
    std::string emoji;
    for (int i = 0; i < 64; ++i) emoji += "\xF0\x9F\x90\xB2";
    std::string too_long;
    // 201 two-byte characters: 402 bytes and one character over the 200 that the plain 'x' case
    // shows are allowed.
    for (int i = 0; i < 201; ++i) too_long += "\xC3\xA9";
    struct Case {
        std::string name;
        long status;
    };
    // All three cases go straight to the login route, with no client-side truncation in between.
    for (const auto& [name, status] : {Case{emoji, 200}, Case{std::string(200, 'x'), 200}, Case{too_long, 400}}) {
        EXPECT_EQ(server.call("POST", "/v1/agent/login", json{{"device_name", name}}.dump(-1, ' ', false,
                                                                 json::error_handler_t::replace)).status,
                  status)
            << name.size();
    }
}

TEST_F(DevServerTest, CharacterDataMustBeGzipSmallAndWellNamed) {
    const std::string token = signed_in_token();
    // Sends a PUT with the bearer token and returns only the status; the gzip flag decides whether
    // content-encoding is set.
    const auto put = [&](const std::string& id, const std::string& body, bool gzip) {
        HttpRequest request{
            "PUT", server.address() + "/v1/agent/character-data/" + id, {{"authorization", "Bearer " + token}}, body};
        if (gzip) request.headers.emplace_back("content-encoding", "gzip");
        return browser.send(request).value().status;
    };
    // The gzip of "hello\n", and of 100 "a"s.
    const std::string hello(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\xe7\x02\x00\x20\x30\x3a\x36\x06\x00\x00\x00", 26);
    const std::string hundred(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x4c\xa4\x3d\x00\x00\x64\x7a\x70\xaf\x64\x00\x00\x00", 24);
    // An accepted upload is kept under its id; the same body without content-encoding gzip is
    // refused with 415.
    EXPECT_EQ(put("ok-1", hello, true), 200);
    EXPECT_EQ(put("ok-1", "hello\n", false), 415);
    // An id containing a dot is refused as a bad name.
    EXPECT_EQ(put("a.b", hello, true), 400);
    // 100 decompressed bytes are over the fixture's 64-byte limit, so the answer is 413 and not
    // 400.
    EXPECT_EQ(put("big", hundred, true), 413);
    // A wrong checksum, and bodies cut short: damaged, not too big, whatever their last bytes say.
    EXPECT_EQ(put("broken", hello.substr(0, 18) + "\xff\xff\xff\xff" + hello.substr(22), true), 400);
    // Cut short, its last four bytes read as a size far over the limit.
    for (const std::size_t cut : {19u, 20u, 24u}) EXPECT_EQ(put("cut", hello.substr(0, cut), true), 400) << cut;
    // Only the first upload was stored, and its size, 6, is that of the decompressed "hello\n",
    // not of the gzip body.
    const auto stored = json::parse(server.call("GET", "/dev/character-data").body);
    ASSERT_EQ(stored["files"].size(), 1u);
    EXPECT_EQ(stored["files"][0]["file_id"], "ok-1");
    EXPECT_EQ(stored["files"][0]["size"], 6);
}

}  // namespace
}  // namespace corvane
