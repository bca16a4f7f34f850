// The HTTP client against real peers on loopback: an echo server that shows
// what was sent, and a TLS server with a certificate made for the test.
#include "agent/api/http_client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "agent/api/api_client.h"
#include "agent/api/root_certificates.h"
#include "tests/support/http_peer.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

HttpClient client(Duration limit = 10s, std::string roots = {}) {
    return HttpClient(HttpClient::Options{limit, "corvane-agent/0.10.0 (linux; cli)", std::move(roots)});
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReturnsEveryStatusWithHeaders) {
    Peer<httplib::Server> peer;
    peer.server.Put("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 418;
        response.set_header("X-Seen-Agent", request.get_header_value("User-Agent"));
        response.set_header("X-Seen-Type", request.get_header_value("Content-Type"));
        response.set_header("X-Seen-Expect", request.has_header("Expect") ? "yes" : "no");
        response.set_content(request.method + " " + request.body, "text/plain");
    });
    peer.start();

    // Big enough that a client asking "100 Continue" first would.
    const std::string body(2 * 1024 * 1024, 'x');
    auto answer = client().send(
        {"PUT", "http://127.0.0.1:" + std::to_string(peer.port) + "/echo", {{"content-type", "text/plain"}}, body});
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->status, 418);
    EXPECT_EQ(answer->body, "PUT " + body);
    EXPECT_EQ(answer->header("x-seen-agent"), "corvane-agent/0.10.0 (linux; cli)");
    EXPECT_EQ(answer->header("x-seen-type"), "text/plain");
    EXPECT_EQ(answer->header("x-seen-expect"), "no");
    EXPECT_EQ(answer->header("content-type"), "text/plain");
}

TEST(HttpClient, RefusesHeaderValuesWithLineBreaksWithoutQuotingThem) {
    auto answer = client().send({"GET", "http://127.0.0.1:9/", {{"authorization", "Bearer a\r\nX-Evil: 1"}}, ""});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "the header authorization holds a line break");
}

TEST(HttpClient, TransportFailuresAreErrors) {
    // Nothing listens on the discard port of loopback.
    auto refused = client().send({"GET", "http://127.0.0.1:9/", {}, ""});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("127.0.0.1"), std::string::npos) << refused.error().text;

    auto other_scheme = client().send({"GET", "file:///etc/passwd", {}, ""});
    ASSERT_FALSE(other_scheme);
}

TEST(HttpClient, OneTimeLimitCoversTheWholeCall) {
    Peer<httplib::Server> peer;
    std::atomic<bool> release{false};
    peer.server.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        for (int i = 0; i < 200 && !release; ++i) std::this_thread::sleep_for(10ms);
        response.set_content("late", "text/plain");
    });
    peer.start();
    const auto began = std::chrono::steady_clock::now();
    auto answer = client(200ms).send({"GET", "http://127.0.0.1:" + std::to_string(peer.port) + "/slow", {}, ""});
    const auto took = std::chrono::steady_clock::now() - began;
    release = true;
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().text.find("timed out"), std::string::npos) << answer.error().text;
    EXPECT_LT(took, 1500ms);
}

TEST(ApiClientRequests, CarryTheUserAgentTheTokenAndCompactBodies) {
    Peer<httplib::Server> peer;
    std::vector<std::string> seen;
    const auto record = [&](const httplib::Request& request, httplib::Response& response) {
        seen.push_back(fmt::format("{} {} | {} | {} | {} | {} | {}", request.method, request.target,
                                   request.get_header_value("User-Agent"), request.get_header_value("Authorization"),
                                   request.get_header_value("Content-Type"),
                                   request.get_header_value("Content-Encoding"), request.body));
        response.status = 500;
    };
    peer.server.Post(".*", record);
    peer.server.Get(".*", record);
    peer.server.Put(".*", record);
    peer.start();
    const ApiClient tray("http://127.0.0.1:" + std::to_string(peer.port) + "/base/", 10s, FrontEnd::Tray);
    (void)tray.start_sign_in("Work \"station\"");
    (void)tray.me("tok");
    (void)tray.renew_pass("tok", "s/1");
    (void)tray.open_backfill_session("tok", "party");
    // The gzip of "hello\n".
    const std::string hello(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\xe7\x02\x00\x20\x30\x3a\x36\x06\x00\x00\x00", 26);
    (void)tray.store_character_data("tok", "f1", hello);
    const std::string agent = "corvane-agent/0.10.0 (linux; tray)";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "POST /base/v1/agent/login | " + agent +
                            " |  | application/json |  | {\"device_name\":\"Work \\\"station\\\"\"}",
                        "GET /base/v1/agent/me | " + agent + " | Bearer tok |  |  | ",
                        "POST /base/v1/agent/sessions/s%2F1/pass | " + agent + " | Bearer tok |  |  | ",
                        "POST /base/v1/agent/backfill | " + agent +
                            " | Bearer tok | application/json |  | {\"visibility\":\"party\"}",
                        "PUT /base/v1/agent/character-data/f1 | " + agent +
                            " | Bearer tok | application/octet-stream | gzip | hello\n",
                    }));
}

// A self-signed certificate for 127.0.0.1, and its key, as PEM files.
struct TestCertificate {
    std::string certificate_pem;
    std::filesystem::path certificate_file;
    std::filesystem::path key_file;
};

TestCertificate make_certificate(const testing::TempDir& dir) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());

    TestCertificate made{{}, dir / "certificate.pem", dir / "key.pem"};
    BIO* text = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(text, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(text, &data);
    made.certificate_pem.assign(data, static_cast<size_t>(size));
    BIO_free(text);
    testing::write_file(made.certificate_file, made.certificate_pem);
    FILE* key_out = fopen(made.key_file.c_str(), "w");
    PEM_write_PrivateKey(key_out, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(key_out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

TEST(HttpClient, TrustsOnlyTheRootsBuiltIntoTheProgram) {
    EXPECT_NE(built_in_root_certificates().find("-----BEGIN CERTIFICATE-----"), std::string_view::npos);

    testing::TempDir dir;
    const TestCertificate made = make_certificate(dir);
    Peer<httplib::SSLServer> peer(made.certificate_file.c_str(), made.key_file.c_str());
    peer.server.Get(
        "/", [](const httplib::Request&, httplib::Response& response) { response.set_content("hi", "text/plain"); });
    peer.start();
    const std::string url = "https://127.0.0.1:" + std::to_string(peer.port) + "/";

    // What the system's TLS library would trust does not count.
    setenv("SSL_CERT_FILE", made.certificate_file.c_str(), 1);
    setenv("SSL_CERT_DIR", dir.path().c_str(), 1);
    auto untrusted = client().send({"GET", url, {}, ""});
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().text.find("certificate"), std::string::npos) << untrusted.error().text;

    auto trusted = client(10s, made.certificate_pem).send({"GET", url, {}, ""});
    ASSERT_TRUE(trusted) << trusted.error().text;
    EXPECT_EQ(trusted->body, "hi");
}

}  // namespace
}  // namespace corvane
