// Signatures made by the real minisign command with the test build's
// throwaway keys, read and checked by the program's own verifier.
#include "agent/update/minisign.h"

#include <gtest/gtest.h>

#include "agent/base/base64url.h"
#include "agent/update/trusted_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_host.h"

namespace corvane {
namespace {

using testing::minisign_signature;
using testing::read_file;
using testing::SignOptions;
using testing::test_update_folder;

// Reads a named public key from the test update folder: for example, "signing" reads signing.pub.
// A parse failure is reported through EXPECT_TRUE along with its error text.
MinisignPublicKey key(const std::string& name) {
    auto parsed = parse_minisign_public_key(read_file(test_update_folder() / (name + ".pub")));
    EXPECT_TRUE(parsed.ok()) << (parsed ? "" : parsed.error().text);
    return parsed.value();
}

// Each test gets its own temp folder holding a short shell script under an installer-like name.
// SetUp writes the script, and the minisign command later signs it.
class Minisign : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::filesystem::path file = dir / "corvane-0.11.0-linux-x86_64-setup.run";
    std::string bytes = "#!/bin/sh\necho installing\n";
    void SetUp() override { testing::write_file(file, bytes); }

    // Signs the file with the minisign command using the given options, then parses the output. On
    // a parse failure it returns a default MinisignSignature, so the test keeps running and fails
    // at its own checks.
    MinisignSignature sign(const SignOptions& options = {}) {
        auto parsed = parse_minisign_signature(minisign_signature(file, options));
        EXPECT_TRUE(parsed.ok()) << (parsed ? "" : parsed.error().text);
        return parsed ? parsed.value() : MinisignSignature{};
    }
};

TEST_F(Minisign, AcceptsTheSignersBytesAndNothingElse) {
    const MinisignSignature signature = sign();
    EXPECT_TRUE(minisign_verifies(key("signing"), signature, bytes));
    // One appended space, an empty message, or the other key each makes verification fail.
    EXPECT_FALSE(minisign_verifies(key("signing"), signature, bytes + " "));
    EXPECT_FALSE(minisign_verifies(key("signing"), signature, ""));
    EXPECT_FALSE(minisign_verifies(key("other"), signature, bytes));
    // Without a chosen trusted comment, the file name read back is the signed file's own name.
    EXPECT_EQ(signed_file_name(signature), file.filename().string());

    // Same key id, another key: the signature itself must fail.
    MinisignPublicKey impostor = key("other");
    // Copying the id makes the key ids match, so only the signature check itself can reject it.
    impostor.key_id = key("signing").key_id;
    EXPECT_FALSE(minisign_verifies(impostor, signature, bytes));
}

TEST_F(Minisign, TheTrustedCommentIsCoveredByTheSignature) {
    MinisignSignature signature = sign({.trusted_comment = "timestamp:1\tfile:corvane-0.11.0-linux-x86_64-setup.run"});
    ASSERT_TRUE(minisign_verifies(key("signing"), signature, bytes));
    EXPECT_EQ(signed_file_name(signature), "corvane-0.11.0-linux-x86_64-setup.run");
    // Changing only the file named in the trusted comment breaks verification, because the trusted
    // comment is part of what is signed.
    signature.trusted_comment = "timestamp:1\tfile:corvane-9.0.0-linux-x86_64-setup.run";
    EXPECT_FALSE(minisign_verifies(key("signing"), signature, bytes));

    // A comment with no file field gives no name at all. "a\tfile:\tb" gives an empty name, so the
    // name ends at the next tab.
    EXPECT_EQ(signed_file_name(sign({.trusted_comment = "no file named here"})), std::nullopt);
    EXPECT_EQ(signed_file_name(sign({.trusted_comment = "a\tfile:\tb"})), "");
}

TEST_F(Minisign, LegacySignaturesAreRefusedWhenRead) {
    // The legacy option signs the whole file instead of a prehash. Parsing refuses it before any
    // verification.
    auto legacy = parse_minisign_signature(minisign_signature(file, {.legacy = true}));
    ASSERT_FALSE(legacy.ok());
    EXPECT_EQ(legacy.error().text,
              "it is a legacy signature of the whole file, which isn't accepted: sign with a prehashed signature");
}

TEST_F(Minisign, DamagedFilesAreRefusedWithoutRepeatingThem) {
    const std::string good = minisign_signature(file);
    // Drops the first drop lines of the good file. For example, lines_from(1) is the file minus
    // its untrusted comment, leaving three lines.
    const auto lines_from = [&](std::size_t drop) {
        std::string text = good;
        for (std::size_t i = 0; i < drop; ++i) text = text.substr(text.find('\n') + 1);
        return text;
    };
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases{
        {"", "a signature file has four lines"},
        {lines_from(1), "a signature file has four lines"},
        {"x\n" + lines_from(1), "the first line isn't an untrusted comment"},
        {"untrusted comment: a\nnot+base64!\ntrusted comment: b\nAAAA\n", "the signature line isn't 74 bytes of base64"},
        {std::string("untrusted comment: \xff\n") + lines_from(1), "not text"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_minisign_signature(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error().text, c.error);
    }
    // CR LF line ends read like LF.
    std::string crlf;
    // Turns each LF into CR LF and copies every other byte as it is.
    for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(parse_minisign_signature(crlf).ok());

    // "AAAA" is 4 bytes where a key line needs 42. The three-line text fits neither allowed shape.
    EXPECT_EQ(parse_minisign_public_key("untrusted comment: x\nAAAA\n").error().text, "the key line isn't 42 bytes long");
    EXPECT_EQ(parse_minisign_public_key("a\nb\nc\n").error().text,
              "a public key is one key line, after an optional untrusted comment");
}

TEST(TrustedKeys, CommentsAndBlankLinesAreSkippedAndKeysTrimmed) {
    EXPECT_EQ(read_trusted_keys("# Corvane's keys\n\n  RWQkey1 \r\n#RWQcommented\n\tRWQkey2"),
              (TrustedKeys{"RWQkey1", "RWQkey2"}));
    EXPECT_TRUE(read_trusted_keys("# only comments\n# here\n").empty());
    // The build's own text holds the test key, and it reads back as that key.
    const TrustedKeys built = read_trusted_keys(read_file(test_update_folder() / "trusted-keys.txt"));
    ASSERT_EQ(built.size(), 1u);
    const auto file_text = from_base64(built.front());
    ASSERT_TRUE(file_text);
    EXPECT_EQ(*file_text, read_file(test_update_folder() / "signing.pub"));
}

}  // namespace
}  // namespace corvane
