// The dashboard pages a person opens in a browser: /dashboard lists the upload
// sessions and each account file of character data with the characters read
// from it; ?session=ID is one session's page, with each log as it grows: a
// picture of its night (session_picture.h), then the keys and boss fights
// read from it as tables; and ?account=ID is the account's live session page
// (the newest live session), the address the account check hands out. The
// session pages follow the logs every few seconds with the pages' script
// (live_script.h). Everything echoed is escaped.
#include <fmt/format.h>
#include <httplib.h>

#include <map>

#include "agent/base/byte_size.h"
#include "agent/base/time_text.h"
#include "devserver/character_summary.h"
#include "devserver/fight_text.h"
#include "devserver/live_script.h"
#include "devserver/routes.h"
#include "devserver/server_state.h"
#include "devserver/session_picture.h"

namespace corvane::devserver {

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

// Seconds handed to answer_page for each session page and for the page that waits for a live
// session to open.
constexpr int refresh_seconds = 3;

// Stored times are milliseconds added to a default WallTime, then formatted as RFC 3339 in UTC.
std::string time_text(std::int64_t ms) { return rfc3339_utc(WallTime{} + std::chrono::milliseconds(ms)); }

// Fixed HTML placed under every log's picture to explain its colours and the cross for a death;
// nothing in it comes from data.
const std::string legend =
    R"(<p class="legend muted">Keys:<span style="background:#c8e6c9;border:1px solid #2e7d32"></span>in time)"
    R"(<span style="background:#ffe0b2;border:1px solid #e65100"></span>over time)"
    R"(<span style="background:#ffcdd2;border:1px solid #c62828"></span>not completed)"
    R"(<span style="background:#bbdefb;border:1px solid #1565c0"></span>under way)"
    R"( &middot; boss pulls:<span style="background:#2e7d32"></span>kill<span style="background:#c62828"></span>wipe)"
    R"( &middot; <b style="color:#b71c1c">&#10005;</b> a player died</p>)"
    "\n";

// Falls back to the raw user id when the store has no account for it, so every page has an owner
// to show.
std::string account_name(Store::Transaction& tx, const std::string& user_id) {
    const auto account = Store::account(tx, user_id);
    return account ? account->display_name : user_id;
}

// Builds one log's section: a header from the processor's file facts, then the facts, picture and
// tables read from the log's summary, but only when the processor still has a path for the file.
std::string log_html(ServerState& state, const std::string& session, const ProcessorFile& file) {
    std::string html =
        fmt::format("<h2>{}</h2>\n<p>{} &middot; last piece {} &middot; {}</p>\n", html_escape(file.name),
                    byte_size_text(file.bytes), time_text(file.last_write_ms), file.finished ? "finished" : "growing");
    if (file.error) html += fmt::format("<p class=\"warn\">{}</p>\n", html_escape(*file.error));
    const auto path = state.processor.file_path(session, file.name);
    // Without a path there is nothing to read, so the section ends after the header and any error.
    if (!path) return html;
    const LogSummary summary = state.summaries.summary(*path);
    std::string facts = fmt::format("{} lines", summary.lines());
    // The build and the advanced-logging state appear together, and only once the summary has a
    // build.
    if (summary.build()) {
        facts += fmt::format(" &middot; build {}, advanced logging {}", html_escape(*summary.build()),
                             summary.advanced() ? "on" : "off");
    }
    if (summary.zone()) facts += " &middot; zone: " + html_escape(*summary.zone());
    html += "<p class=\"muted\">" + facts + "</p>\n";
    const std::string picture = session_picture_svg(summary);
    // An empty SVG means the summary has nothing to draw yet, and the legend is added only
    // alongside a picture.
    html += picture.empty() ? "<p>The picture starts with the log's first line.</p>\n" : picture + "\n" + legend;

    // Each table gives way to a sentence when it is empty, so a log with keys but no boss fights
    // shows the keys table and the no-boss-fight line.
    if (summary.keys().empty()) {
        html += "<p>No key in this log yet.</p>\n";
    } else {
        html +=
            "<h3>Keys</h3><table><tr><th>dungeon</th><th>level</th><th>started</th><th>result</th><th>time</th>"
            "<th>timer</th></tr>";
        for (const auto& key : summary.keys()) {
            html += fmt::format("<tr><td>{}</td><td>+{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
                                html_escape(key.zone), html_escape(key.level), html_escape(key.started),
                                key_result_text(key.result), duration_text(key.duration_ms), key_timer_text(key));
        }
        html += "</table>\n";
    }
    if (summary.bosses().empty()) {
        html += "<p>No boss fight in this log yet.</p>\n";
    } else {
        html +=
            "<h3>Boss fights</h3><table><tr><th>boss</th><th>difficulty</th><th>started</th><th>result</th>"
            "<th>time</th></tr>";
        for (const auto& fight : summary.bosses()) {
            html += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
                                html_escape(fight.name), html_escape(fight.difficulty), html_escape(fight.started),
                                boss_result_text(fight.result), duration_text(fight.duration_ms));
        }
        html += "</table>\n";
    }
    return html;
}

// One account file: who sent it, when, and the characters in it.
std::string character_file_html(const CharacterFile& file, const std::string& owner) {
    // The heading and size come from the stored row, while the characters are parsed from the
    // stored bytes each time the page is built.
    std::string html =
        fmt::format("<h3>Account file {} of <b>{}</b></h3><p>{}, received {}.</p>\n", html_escape(file.file_id),
                    html_escape(owner), byte_size_text(static_cast<std::uint64_t>(file.size)), time_text(file.received_ms));
    const auto characters = summarize_characters(file.bytes);
    // A file the reader can't parse, or one with no CorvaneDB, shows the reason in place of the
    // table.
    if (!characters)
        return html + "<p>Its characters can't be shown: " + html_escape(characters.error().text) + "</p>\n";
    if (characters->empty()) return html + "<p>No character in it yet.</p>\n";
    html +=
        "<table><tr><th>character</th><th>realm</th><th>class</th><th>level</th><th>item level</th>"
        "<th>Great Vault</th><th>keystone</th><th>runs this week</th></tr>";
    // An unknown level or item level leaves its cell blank; the item level is shown to one
    // decimal, so 604.666 appears as 604.7.
    for (const auto& c : *characters) {
        html += fmt::format(
            "<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
            html_escape(c.name), html_escape(c.realm), html_escape(c.class_name),
            c.level ? std::to_string(*c.level) : "", c.item_level ? fmt::format("{:.1f}", *c.item_level) : "",
            html_escape(c.vault), html_escape(c.keystone), c.runs_this_week);
    }
    return html + "</table>\n";
}

// Serves one session's page. Its first line gives the kind (anything other than "live" reads as
// Older-logs), the owner, the visibility and whether the session ended. Then comes one log_html
// section for each file the processor has for the session.
void session_page(ServerState& state, const Session& session, const std::string& owner, Response& response) {
    std::string html = fmt::format(
        "<p>{} session of <b>{}</b>, opened {}{}{}.</p>\n", session.kind == "live" ? "Live" : "Older-logs",
        html_escape(owner), time_text(session.created_ms),
        session.visibility ? ", visible to " + html_escape(*session.visibility) : "", session.ended ? ", ended" : "");
    // The file list is fetched afresh with state.now_ms() on every request.
    const auto files = state.processor.files(session.id, state.now_ms());
    if (files.empty()) html += "<p>No log has come in yet.</p>\n";
    for (const auto& file : files) html += log_html(state, session.id, file);
    answer_page(response, 200, "Session " + session.id, html, refresh_seconds);
}

// Builds the front page. All store reads happen in one transaction, committed before the processor
// is asked about any log. owners[i] is the owner of sessions[i], so the two vectors must stay in
// the same order.
void overview(ServerState& state, Response& response) {
    auto tx = state.store.begin();
    const auto sessions = Store::sessions(tx);
    std::vector<std::string> owners;
    for (const auto& session : sessions) owners.push_back(account_name(tx, session.user_id));
    const auto files = Store::character_files(tx);
    std::map<std::string, std::string> file_owners;
    // Keyed by user id; for a repeated id, emplace keeps the first name, which is the same name
    // anyway.
    for (const auto& file : files) file_owners.emplace(file.user_id, account_name(tx, file.user_id));
    tx.commit();
    // at() can't miss, because every file's user_id was put into file_owners above.
    const auto account_name_of = [&](const std::string& user_id) { return file_owners.at(user_id); };

    std::string html =
        "<p>This development server keeps sign-ins, upload sessions, their logs and character data.</p>"
        "<h2>Upload sessions</h2>";
    // The table is opened only when there are sessions and is closed below under the same test, so
    // an empty list is just a sentence.
    if (sessions.empty())
        html += "<p>None yet.</p>";
    else
        html += "<table><tr><th>session</th><th>kind</th><th>account</th><th>opened</th><th>logs</th></tr>";
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto& session = sessions[i];
        std::uint64_t bytes = 0;
        const auto logs = state.processor.files(session.id, state.now_ms());
        // The logs cell shows how many files the processor has for the session and the sum of
        // their bytes.
        for (const auto& log : logs) bytes += log.bytes;
        html += fmt::format(
            "<tr><td><a href=\"/dashboard?session={0}\">{0}</a></td><td>{1}</td><td>{2}</td><td>{3}</td>"
            "<td>{4}, {5}</td></tr>",
            html_escape(session.id), html_escape(session.kind), html_escape(owners[i]), time_text(session.created_ms),
            logs.size(), byte_size_text(bytes));
    }
    if (!sessions.empty()) html += "</table>";
    html += "<h2>Character data</h2>";
    if (files.empty()) html += "<p>None yet.</p>";
    for (const auto& file : files) html += character_file_html(file, account_name_of(file.user_id));
    answer_page(response, 200, "Corvane devserver", html);
}

// Picks the page from the query: session wins when both session and account are given, and with
// neither the overview is served.
void dashboard(ServerState& state, const Request& request, Response& response) {
    if (request.has_param("session")) {
        auto tx = state.store.begin();
        const auto session = Store::session(tx, request.get_param_value("session"));
        // The owner is looked up in the same transaction as the session, before the commit; the
        // 404 is answered only after the commit.
        const std::string owner = session ? account_name(tx, session->user_id) : "";
        tx.commit();
        if (!session) return answer_page(response, 404, "Unknown session", "<p>No session has this id.</p>");
        return session_page(state, *session, owner, response);
    }
    if (request.has_param("account")) {
        const std::string account_id = request.get_param_value("account");
        auto tx = state.store.begin();
        const auto account = Store::account(tx, account_id);
        std::optional<Session> live;
        // The account's first live session, in the order Store::sessions lists them, is the one
        // shown.
        for (auto& session : Store::sessions(tx)) {
            if (session.kind == "live" && session.user_id == account_id) {
                live = std::move(session);
                break;
            }
        }
        tx.commit();
        // An unknown account gets a 404 even if sessions name it. A known account with no live
        // session gets a waiting page, which is also given refresh_seconds.
        if (!account) return answer_page(response, 404, "Unknown account", "<p>No account has this id.</p>");
        if (!live) {
            return answer_page(response, 200, "Live session of " + account->display_name,
                               "<p>No live session yet: it opens when the agent starts uploading a log.</p>",
                               refresh_seconds);
        }
        return session_page(state, *live, account->display_name, response);
    }
    overview(state, response);
}

}  // namespace

// Both routes capture state by reference, so state must outlive the routes.
void add_dashboard_routes(Routes& routes, ServerState& state) {
    routes.get("/dashboard",
               [&state](const Request& request, Response& response) { dashboard(state, request, response); });
    // The dot is escaped because route paths are regular expressions, as the capture groups in the
    // /dev/ routes show. no-store keeps browsers from reusing an old copy of the script.
    routes.get("/dashboard/live\\.js", [](const Request&, Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(std::string(live_script()), "text/javascript; charset=utf-8");
    });
}

}  // namespace corvane::devserver
