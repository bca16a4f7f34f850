// The settings page's host for the player's browser, over a real loopback
// connection, with the real settings window on top: every request the host
// must refuse is refused with a bare 404 and changes nothing, the page's own
// messages reach the window, one page holds the settings at a time, and
// the port closes with the window.
#include "agent/app/browser_settings_host.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "agent/window/browser_page.h"
#include "tests/tray/recording_window_tray.h"

namespace corvane {
namespace {

using testing::RecordingTray;

// Real time, unrelated to the fixture's ManualClock, that any wait on the page or the UI queue may
// take before the test gives up.
constexpr auto patience = seconds(20);

// A browser's tab: the view stream read on a thread of its own.
class TestPage {
public:
    TestPage(const BrowserAddress& address) : client_("127.0.0.1", address.port) {
        client_.set_read_timeout(30);
        const std::string path = "/" + address.secret + "/events";
        // The stream runs until the server ends it or the callback returns false; either way
        // ended_ is set afterwards so waiters wake up.
        reading_ = std::thread([this, path] {
            client_.Get(path, [this](const char* data, std::size_t size) {
                std::lock_guard lock(mutex_);
                text_.append(data, size);
                arrived_.notify_all();
                // Returning false tells the client to stop reading, which the destructor needs.
                return !stopping_;
            });
            std::lock_guard lock(mutex_);
            ended_ = true;
            arrived_.notify_all();
        });
    }
    // The flag is set before stop() so the callback, if it still runs, ends the read; the join
    // must come last since the thread uses this object's members.
    ~TestPage() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        client_.stop();
        reading_.join();
    }

    // Waits for the stream to hold this text; gives what it held.
    std::string wait_for(const std::string& wanted) {
        std::unique_lock lock(mutex_);
        // Returns on the text, on the stream's end or after the patience, so callers check the
        // text they get back.
        arrived_.wait_for(lock, patience, [&] { return text_.find(wanted) != std::string::npos || ended_; });
        return text_;
    }
    std::string page_id() {
        // Takes the data line after the page event; an empty id means the event didn't come within
        // the patience.
        const std::string text = wait_for("event: page\ndata: ");
        const auto at = text.find("event: page\ndata: ");
        if (at == std::string::npos) return "";
        const auto start = at + std::string("event: page\ndata: ").size();
        return text.substr(start, text.find('\n', start) - start);
    }
    std::size_t views() {
        std::lock_guard lock(mutex_);
        std::size_t count = 0;
        // Searching from one past each hit counts every view event once, without overlapping
        // matches.
        for (auto at = text_.find("event: view\n"); at != std::string::npos; at = text_.find("event: view\n", at + 1)) {
            ++count;
        }
        return count;
    }
    bool ended() {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, patience, [&] { return ended_; });
        return ended_;
    }

private:
    httplib::Client client_;
    std::thread reading_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string text_;
    bool stopping_ = false;
    bool ended_ = false;
};

class BrowserSettingsHostTest : public ::testing::Test {
protected:
    // The host's work for the UI thread lands on this queue and only runs when a test calls
    // run_pending.
    std::shared_ptr<TaskQueue> ui = std::make_shared<TaskQueue>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<std::string> opened;
    // The opener records the addresses the host asks the browser to open and always succeeds; the
    // last argument is the 60 s grace before the window closes with no page holding it.
    BrowserSettingsHost host{ui,
                             [this](const std::string& address) {
                                 opened.push_back(address);
                                 return Status{};
                             },
                             clock, seconds(60)};
    RecordingTray tray;
    // Declared after host and tray, so both already exist when the window is built from them.
    SettingsWindow window{tray, &host, true, "0.10.0"};

    BrowserSettingsHostTest() { tray.shown_status = testing::signed_in_status(); }

    // Dereferences the host's address, so it only works while the window is open.
    BrowserAddress address() const { return *host.address(); }

    // Runs what the host handed the UI thread until the condition holds.
    bool pump_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            ui->wait(milliseconds(50));
            ui->run_pending();
        }
        return true;
    }

    // The Origin defaults to the host's own, so only a test that passes one sends a foreign site;
    // an empty page id leaves the header out.
    httplib::Result post(const std::string& body, const std::string& page_id,
                         std::optional<std::string> origin = std::nullopt) {
        httplib::Client client("127.0.0.1", address().port);
        httplib::Headers headers{{"Origin", origin.value_or(address().origin())}};
        if (!page_id.empty()) headers.emplace("X-Corvane-Page", page_id);
        return client.Post("/" + address().secret + "/message", headers, body, "application/json");
    }

    // A message the page holding the settings sends and the window acts on;
    // once its view has come back, everything sent before it has been dealt with.
    void round_trip(TestPage& page, const std::string& id) {
        const std::size_t views = page.views();
        auto answer = post(R"({"kind":"ready"})", id);
        ASSERT_TRUE(answer);
        ui->wait(milliseconds(100));
        ui->run_pending();
        ASSERT_EQ(answer->status, 204) << fmt::format("{}", fmt::join(tray.lines, " | "));
        ASSERT_TRUE(pump_until([&] { return page.views() > views; }));
    }
};

// Every refusal must look the same, so a page from another site learns nothing about which check
// failed, and it grants no cross-origin access.
void expect_bare_refusal(const httplib::Result& answer, const std::string& row) {
    ASSERT_TRUE(answer) << row;
    EXPECT_EQ(answer->status, 404) << row;
    EXPECT_EQ(answer->body, "") << row;
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=utf-8") << row;
    EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), browser_page_policy) << row;
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << row;
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store") << row;
    EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin")) << row;
}

TEST_F(BrowserSettingsHostTest, ServesThePageToItsOwnAddressOnlyAndAsksTheBrowserToOpenIt) {
    window.open();
    ASSERT_EQ(opened.size(), 1u);
    const BrowserAddress at = address();
    EXPECT_EQ(opened[0], fmt::format("http://127.0.0.1:{}/{}/", at.port, at.secret));
    EXPECT_EQ(at.secret.size(), 32u) << "128 bits in hexadecimal";
    EXPECT_EQ(at.secret.find_first_not_of("0123456789abcdef"), std::string::npos);

    httplib::Client client("127.0.0.1", at.port);
    struct File {
        std::string name;
        std::string type;
    };
    // An empty file name is served as the page itself.
    for (const File& file :
         {File{"", "text/html; charset=utf-8"}, File{"index.html", "text/html; charset=utf-8"},
          File{"settings.css", "text/css; charset=utf-8"}, File{"settings.js", "text/javascript; charset=utf-8"},
          File{"browser.js", "text/javascript; charset=utf-8"}}) {
        auto answer = client.Get("/" + at.secret + "/" + file.name);
        ASSERT_TRUE(answer) << file.name;
        EXPECT_EQ(answer->status, 200) << file.name;
        EXPECT_EQ(answer->get_header_value("Content-Type"), file.type) << file.name;
        EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), browser_page_policy) << file.name;
        EXPECT_EQ(answer->get_header_value("Referrer-Policy"), "no-referrer") << file.name;
        EXPECT_EQ(answer->body, answer_browser_file(file.name).body) << file.name;
    }
    // The page's policy: its own address and nothing else, in the header and the document alike.
    EXPECT_NE(browser_page_policy.find("connect-src 'self'"), std::string_view::npos);
    EXPECT_NE(browser_page_html().find(std::string(browser_page_policy)), std::string::npos);
    // Both scripts are deferred, so they run in the order written: browser.js before settings.js.
    EXPECT_NE(
        browser_page_html().find("<script src=\"browser.js\" defer></script>\n<script src=\"settings.js\" defer>"),
        std::string::npos);
    // A second open of a new window gets a new secret.
    window.close();
    window.open();
    EXPECT_NE(address().secret, at.secret);
}

TEST_F(BrowserSettingsHostTest, EveryGuardRefusesWithABare404AndChangesNothing) {
    window.open();
    TestPage page(address());
    const std::string id = page.page_id();
    ASSERT_EQ(id.size(), 32u);
    round_trip(page, id);
    // The round trip leaves the archive section offering on:true, which the rows below rely on.
    ASSERT_NE(page.wait_for("setArchiving").find(R"({"kind":"setArchiving","on":true})"), std::string::npos)
        << "the archive section offers to turn tidying up on";
    tray.sent.clear();
    tray.lines.clear();

    const BrowserAddress at = address();
    // The right length and alphabet, but not this window's secret.
    const std::string other_secret(32, 'a');
    const std::string good = R"({"kind":"setArchiving","on":true})";
    struct Row {
        std::string name;
        std::function<httplib::Result()> request;
        int status = 404;
        std::string log;  // the line the refusal is logged with; empty: an earlier row's, logged once a window
    };
    // The rows run in order against one open window and share its state; the last one closes it.
    const std::vector<Row> rows = {
        {"no secret", [&] { return httplib::Client("127.0.0.1", at.port).Get("/"); }, 404,
         "the settings page refused a request without the page's secret"},
        {"no secret, the page's file", [&] { return httplib::Client("127.0.0.1", at.port).Get("/settings.js"); }, 404,
         ""},
        {"a wrong secret", [&] { return httplib::Client("127.0.0.1", at.port).Get("/" + other_secret + "/"); }, 404,
         ""},
        {"a wrong Host",
         [&] {
             return httplib::Client("127.0.0.1", at.port)
                 .Get("/" + at.secret + "/", {{"Host", fmt::format("rebound.example:{}", at.port)}});
         },
         404, "the settings page refused a request naming another host"},
        {"a foreign Origin", [&] { return post(good, id, "http://rebound.example"); }, 404,
         "the settings page refused a request from another site"},
        {"a GET that tries to change something",
         [&] {
             return httplib::Client("127.0.0.1", at.port)
                 .Get("/" + at.secret + "/message?kind=setArchiving&on=true", {{"X-Corvane-Page", id}});
         },
         404, "the settings page refused a request that would change something without a POST"},
        {"a POST to a file",
         [&] {
             return httplib::Client("127.0.0.1", at.port)
                 .Post("/" + at.secret + "/", {{"Origin", at.origin()}, {"X-Corvane-Page", id}}, good,
                       "application/json");
         },
         404, "the settings page refused a request of a method the page doesn't use"},
        {"an oversized body", [&] { return post(good + std::string(257 - good.size(), ' '), id); }, 404,
         "the settings page refused a request with a message of more than 256 bytes"},
        {"malformed JSON", [&] { return post(R"({"kind":"setArch)", id); }, 404, "not a message"},
        {"a message no enabled control carries", [&] { return post(R"({"kind":"setArchiving","on":false})", id); }, 204,
         "the settings window's SetArchiving { on: false } isn't on show: ignored"},
        {"no page id", [&] { return post(good, ""); }, 404,
         "the settings page refused a request from a page that doesn't hold the settings"},
        {"a stale page's id", [&] { return post(good, std::string(32, 'b')); }, 404, ""},
        // A second tab's stream says only that the settings are open elsewhere, and ends.
        {"a second page", [&] { return httplib::Client("127.0.0.1", at.port).Get("/" + at.secret + "/events"); }, 200,
         ""},
        // Last: Done, after which nothing answers (status 0: no answer at all).
        {"a request after Done",
         [&] {
             EXPECT_EQ(post(R"({"kind":"close"})", id)->status, 204);
             EXPECT_TRUE(pump_until([&] { return !window.is_open(); }));
             tray.lines.clear();
             httplib::Client client("127.0.0.1", at.port);
             // A short connection timeout keeps the attempt on a closed port from stalling the
             // test.
             client.set_connection_timeout(2);
             return client.Post("/" + at.secret + "/message", {{"Origin", at.origin()}, {"X-Corvane-Page", id}}, good,
                                "application/json");
         },
         0, ""},
    };
    for (const Row& row : rows) {
        tray.lines.clear();
        auto answer = row.request();
        if (row.status == 404) {
            expect_bare_refusal(answer, row.name);
        } else if (row.status == 0) {
            EXPECT_FALSE(answer) << row.name;
        } else {
            ASSERT_TRUE(answer) << row.name;
            EXPECT_EQ(answer->status, row.status) << row.name;
            if (row.name == "a second page") {
                EXPECT_EQ(answer->body, "event: elsewhere\ndata: \n\n") << row.name;
            }
        }
        // Each row is followed by a message the page does send; once its view is back, any effect
        // of the row would already have reached the tray.
        if (window.is_open()) round_trip(page, id);
        EXPECT_EQ(tray.sent, std::vector<std::string>{}) << row.name;
        EXPECT_EQ(tray.asked, std::vector<std::string>{}) << row.name;
        bool logged = false;
        for (const auto& line : tray.lines) {
            logged = logged || line.find(row.log) != std::string::npos;
            // Whatever the row, no logged line may contain the secret.
            EXPECT_EQ(line.find(at.secret), std::string::npos) << row.name << ": the secret is never logged";
        }
        if (row.log.empty()) {
            // A row with no expected line must log nothing at all, since its kind of refusal was
            // already logged in this window.
            EXPECT_EQ(tray.lines, std::vector<std::string>{}) << row.name;
        } else {
            EXPECT_TRUE(logged) << row.name << ": " << fmt::format("{}", fmt::join(tray.lines, " | "));
        }
        // The window stays open through every row but the last.
        EXPECT_EQ(window.is_open(), row.status != 0) << row.name;
    }
}

TEST_F(BrowserSettingsHostTest, ThePagesOwnMessageIsActedOn) {
    window.open();
    TestPage page(address());
    const std::string id = page.page_id();
    round_trip(page, id);
    tray.sent.clear();
    auto answer = post(R"({"kind":"setArchiving","on":true})", id);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204);
    // The message reaches the tray only once the UI queue has run.
    ASSERT_TRUE(pump_until([&] { return !tray.sent.empty(); }));
    EXPECT_EQ(tray.sent, std::vector<std::string>{"SetArchiving true"});
}

TEST_F(BrowserSettingsHostTest, ASecondPageIsToldTheSettingsAreOpenElsewhereAndActsOnNothing) {
    window.open();
    TestPage first(address());
    const std::string id = first.page_id();
    round_trip(first, id);
    tray.sent.clear();

    TestPage second(address());
    // The second tab is told and its stream ends, with no view sent to it.
    EXPECT_NE(second.wait_for("event: elsewhere").find("event: elsewhere"), std::string::npos);
    EXPECT_TRUE(second.ended());
    EXPECT_EQ(second.views(), 0u) << "the second page sees no settings";
    // Its messages carry no id that holds the settings.
    expect_bare_refusal(post(R"({"kind":"setArchiving","on":true})", ""), "the second page's message");
    // The round trip after the refused message shows that nothing from it reached the tray.
    round_trip(first, id);
    EXPECT_EQ(tray.sent, std::vector<std::string>{});
    // Raising the window while a page holds it opens nothing more.
    window.open();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(BrowserSettingsHostTest, ATabThatClosedGivesThePlaceToTheNextAndRaisingOpensTheAddressAgain) {
    window.open();
    std::string old_id;
    {
        TestPage first(address());
        old_id = first.page_id();
        round_trip(first, old_id);
    }
    // The closed tab's place is freed once its stream ends.
    ASSERT_TRUE(pump_until([&] {
        auto answer = post(R"({"kind":"ready"})", old_id);
        return answer && answer->status == 404;
    }));
    window.open();
    EXPECT_EQ(opened.size(), 2u) << "with no page holding the settings, Settings… opens the address again";
    TestPage next(address());
    const std::string id = next.page_id();
    EXPECT_NE(id, old_id);
    // The window's last view comes at once, before the page asks.
    EXPECT_NE(next.wait_for("event: view").find("event: view"), std::string::npos);
}

TEST_F(BrowserSettingsHostTest, DoneClosesThePort) {
    window.open();
    const BrowserAddress at = address();
    {
        TestPage page(at);
        const std::string id = page.page_id();
        round_trip(page, id);
        auto answer = post(R"({"kind":"close"})", id);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 204);
        ASSERT_TRUE(pump_until([&] { return !window.is_open(); }));
        EXPECT_TRUE(page.ended()) << "the view stream ends with the window";
    }
    // The host has no address once Done closed the window.
    EXPECT_FALSE(host.address());
    httplib::Client client("127.0.0.1", at.port);
    client.set_connection_timeout(2);
    auto after = client.Post("/" + at.secret + "/message", {{"Origin", at.origin()}}, R"({"kind":"signIn"})",
                             "application/json");
    EXPECT_FALSE(after) << "nothing listens after Done";
    // Only ListOlderLogs reached the tray; the signIn posted after Done did not.
    EXPECT_EQ(tray.sent, std::vector<std::string>{"ListOlderLogs"});
}

TEST_F(BrowserSettingsHostTest, WithNoPageForTheGraceTimeTheWindowCloses) {
    window.open();
    // One second short of the 60 s grace; the real wait gives the host's timer time to hand its
    // task to the UI queue.
    clock->advance(seconds(59));
    ui->wait(milliseconds(400));
    ui->run_pending();
    EXPECT_TRUE(window.is_open());
    {
        TestPage page(address());
        round_trip(page, page.page_id());
        // Far past the grace, but a page holds the settings, so the window stays.
        clock->advance(seconds(120));
        ui->wait(milliseconds(400));
        ui->run_pending();
        EXPECT_TRUE(window.is_open()) << "a page holds the settings";
    }
    // The tab closed: the grace time counts from then.
    ASSERT_TRUE(pump_until([&] {
        // Advances one second per pump, so the window must close within about the grace after the
        // tab ended, not at once.
        clock->advance(seconds(1));
        return !window.is_open();
    }));
    EXPECT_NE(std::find(tray.lines.begin(), tray.lines.end(), "no page has held the settings for 60 s: they close"),
              tray.lines.end());
    EXPECT_EQ(tray.lines.back(), "the settings window closed");
}

}  // namespace
}  // namespace corvane
