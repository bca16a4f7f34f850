// The processor with logs past 4 GiB: offsets, sizes and the comparison of
// bytes already held are 64-bit. The large file is sparse on disk, so the
// test writes only the pieces it sends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/api/api_client.h"
#include "agent/base/gzip.h"
#include "tests/support/dev_server_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::uint64_t large = (4ULL << 30) + 12345;  // past what 32 bits can count

TEST(ProcessorLargeLogs, PiecesPastFourGibibytesGoWhereTheFileStands) {
    testing::DevServerPeer server{[] {
        devserver::DevServerOptions options;
        options.auto_approve = true;
        return options;
    }()};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    auto started = client.start_sign_in("Workstation");
    const std::string token = std::get<SignedIn>(client.poll_token(started->device_code).value()).token;
    const BackfillSession session = client.open_backfill_session(token, "party").value();
    HttpClient http{HttpClient::Options{30s, "corvane-tests", {}}};
    const std::string name = "WoWCombatLog-010224_201500.txt";
    const auto post = [&](std::uint64_t offset, std::string_view bytes) {
        HttpRequest request{"POST",
                            session.processor_url + "/v1/sessions/" + session.session_id + "/files/" + name +
                                "?offset=" + std::to_string(offset),
                            {{"content-encoding", "gzip"},
                             {"content-type", "application/octet-stream"},
                             {"authorization", "Bearer " + session.pass}},
                            GzipCompressor(1).compress(bytes).value()};
        auto answer = http.send(request);
        if (!answer) throw std::runtime_error(answer.error().text);
        return json::parse(answer->body).value("bytes", std::uint64_t(0));
    };

    const std::string header = "1/2 20:15:00.123  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n";
    ASSERT_EQ(post(0, header), header.size());
    // The rest of a long evening, as zero bytes the file system doesn't store.
    const auto stored = server.data_folder() / "sessions" / session.session_id / name;
    std::filesystem::resize_file(stored, large);

    const std::string tail = "1/2 23:59:59.000  SPELL_DAMAGE,the last line\n";
    EXPECT_EQ(post(large, tail), large + tail.size());
    // Bytes it holds again, at offsets past 4 GiB, are compared and taken.
    EXPECT_EQ(post(large, tail.substr(0, 10)), large + tail.size());
    EXPECT_EQ(post(large - 100, std::string(100, '\0') + tail), large + tail.size());
    const auto listing = http.send({"GET", session.processor_url + "/v1/sessions/" + session.session_id,
                                    {{"authorization", "Bearer " + session.pass}}, ""});
    ASSERT_TRUE(listing);
    EXPECT_EQ(json::parse(listing->body)["files"][0]["bytes"].get<std::uint64_t>(), large + tail.size());
    EXPECT_EQ(std::filesystem::file_size(stored), large + tail.size());
}

}  // namespace
}  // namespace corvane
