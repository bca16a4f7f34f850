// The HTTP client against a TLS server on loopback with a certificate made
// for the test: only the roots given to the client count.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

#include "agent/api/http_client.h"
#include "agent/api/root_certificates.h"
#include "tests/support/http_peer.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Every client here shares one limit and user agent, and only the trusted roots vary.
HttpClient client(std::string roots = {}) {
    return HttpClient(HttpClient::Options{10s, "corvane-agent/0.10.0 (linux; cli)", std::move(roots)});
}

// A self-signed certificate for 127.0.0.1, and its key, as PEM files.
struct TestCertificate {
    // The PEM text is kept so it can be handed to the client as its only root.
    std::string certificate_pem;
    std::filesystem::path certificate_file;
    std::filesystem::path key_file;
};

// An EC P-256 key signs its own certificate, because the subject is also used as the issuer. The
// certificate must carry the IP in subjectAltName, since hosts are checked against that. It must
// also be marked a CA to serve as a root.
TestCertificate make_certificate(const testing::TempDir& dir) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // X.509 version numbers count from zero, so 2 here means version 3, which is needed for
    // extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Validity starts a minute back, so small clock differences don't make the certificate not yet
    // valid. It lasts an hour.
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
        // X509_add_ext stores its own copy, so the local extension is freed each time round.
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());

    TestCertificate made{{}, dir / "certificate.pem", dir / "key.pem"};
    BIO* text = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(text, certificate);
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so it is copied by the returned length.
    const long size = BIO_get_mem_data(text, &data);
    made.certificate_pem.assign(data, static_cast<size_t>(size));
    BIO_free(text);
    testing::write_file(made.certificate_file, made.certificate_pem);
    FILE* key_out = fopen(made.key_file.c_str(), "w");
    // The key is written without a cipher or passphrase, so the server can load it directly.
    PEM_write_PrivateKey(key_out, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(key_out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

TEST(HttpClient, TrustsOnlyTheRootsBuiltIntoTheProgram) {
    // The built-in roots must hold at least one PEM certificate.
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
    // The system variables point at the test certificate, yet a client given no roots must still
    // refuse the server.
    auto untrusted = client().send({"GET", url, {}, ""});
    // The variables are unset before any ASSERT, so an early return cannot leave them set for
    // later tests.
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().text.find("certificate"), std::string::npos) << untrusted.error().text;

    // The same server is accepted once its PEM is given as the client's roots.
    auto trusted = client(made.certificate_pem).send({"GET", url, {}, ""});
    ASSERT_TRUE(trusted) << trusted.error().text;
    EXPECT_EQ(trusted->body, "hi");
}

}  // namespace
}  // namespace corvane
