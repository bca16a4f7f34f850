/*
 * Tests sign_in_file_name, which maps a server address to one file name per server, and the
 * credentials store built on it. save_credentials writes a JSON file under that name.
 * load_credentials finds it from any spelling of the address and checks the server recorded
 * inside. delete_credentials removes it. Failures carry a kind and a text.
 */
#include "agent/config/credentials.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(SignInFileName, DerivesOneNamePerServer) {
    struct Case {
        const char* address;
        const char* name;
    };
    // The scheme and host are lowercased, and the default port is filled in (443 for https, 80 for
    // http). Trailing slashes and the query are dropped. Other non-alphanumeric characters except
    // dots become '_'. For example, [::1] becomes ___1_, so the whole name is http_ + ___1_ +
    // _4748.
    const Case cases[] = {
        {"http://127.0.0.1:4748", "http_127.0.0.1_4748.json"},
        {"http://127.0.0.1:4748/base/api", "http_127.0.0.1_4748_base_api.json"},
        {"HTTPS://API.Corvane.example", "https_api.corvane.example_443.json"},
        {"https://api.corvane.example:443//", "https_api.corvane.example_443.json"},
        {"http://api.corvane.example:80/", "http_api.corvane.example_80.json"},
        {"http://api.corvane.example:8080", "http_api.corvane.example_8080.json"},
        {"http://host/a b?q=1", "http_host_80_a_b.json"},
        {"http://[::1]:4748", "http____1__4748.json"},
    };
    for (const auto& c : cases) {
        auto name = sign_in_file_name(c.address);
        ASSERT_TRUE(name) << c.address;
        EXPECT_EQ(name.value(), c.name) << c.address;
    }
}

TEST(SignInFileName, RejectsWhatIsntAServerAddress) {
    // Refused: a non-http scheme, an empty host, a missing scheme, empty text and a port above
    // 65535. The message repeats the input as given.
    for (const char* bad : {"ftp://files.example", "http://", "127.0.0.1:4748", "", "http://h:99999"}) {
        auto name = sign_in_file_name(bad);
        ASSERT_FALSE(name) << bad;
        EXPECT_EQ(name.error().text(), std::string(bad) + " isn't a server address (like http://127.0.0.1:4748)");
    }
}

class CredentialsStore : public ::testing::Test {
protected:
    TempDir dir;
    CredentialsFolder folder{dir.path() / "agent"};
    // A full sign-in reused by several tests. Its server is the one whose file name the tests
    // below write directly.
    Credentials sample{"http://127.0.0.1:4748", "secret-token", {"u1", "Aldryr"}, "Workstation", 1787011200};
};

TEST_F(CredentialsStore, SavesOwnerOnlyAndLoadsBack) {
    // Before anything is saved, loading succeeds with an empty optional: a missing file isn't an
    // error.
    EXPECT_FALSE(load_credentials(folder, sample.server).value().has_value());
    ASSERT_TRUE(save_credentials(folder, sample));
    const auto file = dir / "agent" / "http_127.0.0.1_4748.json";
    EXPECT_EQ(testing::others_can_open(file), "");
    if (!testing::on_windows) {
        using std::filesystem::perms;
        // Masked with perms::all so that special bits don't matter. The file must be exactly owner
        // read and write.
        EXPECT_EQ(std::filesystem::status(file).permissions() & perms::all, perms::owner_read | perms::owner_write);
    }
    // Keys are written in a fixed order with two-space indentation and a final newline.
    EXPECT_EQ(read_file(file), R"({
  "server": "http://127.0.0.1:4748",
  "token": "secret-token",
  "user": {
    "id": "u1",
    "display_name": "Aldryr"
  },
  "device_name": "Workstation",
  "created_at": 1787011200
}
)");
    // Another spelling of the same server finds the same sign-in.
    auto loaded = load_credentials(folder, "HTTP://127.0.0.1:4748/");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.value(), sample);
    // Another port is another server.
    EXPECT_FALSE(load_credentials(folder, "http://127.0.0.1:4749").value().has_value());
}

TEST_F(CredentialsStore, AFileNamingAnotherServerIsNeverUsed) {
    const auto file = dir / "agent" / "http_127.0.0.1_4748.json";
    write_file(file, R"({"server": "https://other.example", "token": "t", "user": {"id": "1", "display_name": "x"},
                         "device_name": "d", "created_at": 0})");
    auto loaded = load_credentials(folder, "http://127.0.0.1:4748");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text(), file.string() +
                                         " is the sign-in for https://other.example, not http://127.0.0.1:4748: run "
                                         "corvane-agent login");
}

TEST_F(CredentialsStore, MissingFieldsMakeItUnreadable) {
    const auto file = dir / "agent" / "http_127.0.0.1_4748.json";
    write_file(file, R"({"server": "http://127.0.0.1:4748", "token": "t", "user": {"id": "1"},
                         "device_name": "d", "created_at": 0})");
    auto loaded = load_credentials(folder, "http://127.0.0.1:4748");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text(),
              file.string() + " isn't a sign-in this agent can read (missing field display_name): run corvane-agent login");
}

TEST_F(CredentialsStore, ATokenThatCantGoIntoAHeaderMakesItUnreadable) {
    const auto file = dir / "agent" / "http_127.0.0.1_4748.json";
    for (const char* token : {"", "two words", "line\nbreak"}) {
        // nlohmann dump escapes the token as a JSON string. substr(1) drops its opening quote,
        // because the raw literal already ends with one.
        write_file(file, R"({"server": "http://127.0.0.1:4748", "token": ")" + nlohmann::json(token).dump().substr(1) +
                             R"(, "user": {"id": "1", "display_name": "A"}, "device_name": "d", "created_at": 0})");
        auto loaded = load_credentials(folder, "http://127.0.0.1:4748");
        ASSERT_FALSE(loaded) << token;
        EXPECT_EQ(loaded.error().text(), file.string() +
                                             " isn't a sign-in this agent can read (token should be visible ASCII "
                                             "without spaces): run corvane-agent login");
    }
}

TEST_F(CredentialsStore, DeleteTellsWhetherAFileWasThere) {
    ASSERT_TRUE(save_credentials(folder, sample));
    // The first delete reports true and the second reports false, and neither is an error.
    EXPECT_TRUE(delete_credentials(folder, sample.server).value());
    EXPECT_FALSE(delete_credentials(folder, sample.server).value());
}

TEST_F(CredentialsStore, AnUnwritableFolderIsAWriteOrReadErrorWithoutTheToken) {
    // A file where the parent folder should be makes folder creation fail. This is reported as
    // kind Read, and the text doesn't carry the token.
    write_file(dir / "blocker", "x");
    CredentialsFolder blocked{dir / "blocker" / "agent"};
    auto saved = save_credentials(blocked, sample);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, CredentialsError::Kind::Read);
    EXPECT_EQ(saved.error().text().find("secret-token"), std::string::npos);
}

}  // namespace
}  // namespace corvane
