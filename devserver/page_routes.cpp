// The approval page at the verification address, where a person approves or
// denies a sign-in code. Everything echoed is escaped; the page refuses to be
// framed, and approving takes a POST that names the code.
#include <fmt/format.h>
#include <httplib.h>

#include "agent/base/text.h"
#include "devserver/routes.h"
#include "devserver/server_state.h"

namespace corvane::devserver {

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

// Matches the form's maxlength, but the server checks it again because a POST can carry any
// length.
constexpr size_t longest_display_name = 64;

// Codes are shown as XXXX-XXXX; people type them in any case, with or without the dash.
std::string normalized_user_code(std::string_view typed) {
    // For example, "abcd efgh" and "ABCD-EFGH" both become "ABCD-EFGH"; only ASCII letters are
    // uppercased.
    std::string letters;
    for (const char c : typed) {
        if (c == '-' || is_space(c)) continue;
        letters += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    // Text that isn't eight characters comes back without a dash, so the store lookup simply finds
    // nothing.
    if (letters.size() != 8) return letters;
    return letters.substr(0, 4) + "-" + letters.substr(4);
}

// The form GETs /device with user_code, which brings the visitor back to show_code with the
// parameter set.
void ask_for_code(Response& response) {
    answer_page(response, 200, "Sign in a Corvane agent",
                R"(<form method="get" action="/device"><p><label>The code the agent shows:
<input name="user_code" autocomplete="off" autofocus></label></p><p><button>Next</button></p></form>)");
}

// The code's state as a page, when it can't be answered any more.
std::optional<std::pair<int, std::string>> closed_code(const DeviceCode& code, std::int64_t now) {
    // The state is checked before the expiry, so an approved code that has since expired still
    // answers 409, not 410.
    if (code.state == "used" || code.state == "approved") return std::pair{409, "This code has been approved already."};
    if (code.state == "denied") return std::pair{409, "This code has been denied already."};
    if (now >= code.expires_ms) return std::pair{410, "This code has expired. Start signing in again in the agent."};
    return std::nullopt;
}

void show_code(ServerState& state, const Request& request, Response& response) {
    // Without a user_code parameter the visitor gets the entry form; an empty value goes through
    // to the lookup instead.
    if (!request.has_param("user_code")) return ask_for_code(response);
    const std::string user_code = normalized_user_code(request.get_param_value("user_code"));
    // A read-only lookup: the transaction is committed right away, and no lock is held while the
    // page is built.
    auto tx = state.store.begin();
    const auto code = Store::device_code_by_user_code(tx, user_code);
    tx.commit();
    if (!code) {
        return answer_page(
            response, 404, "Unknown code",
            "<p>No sign-in is waiting for this code. Check it, or <a href=\"/device\">type it again</a>.</p>");
    }
    if (auto closed = closed_code(*code, state.now_ms())) {
        return answer_page(response, closed->first, "Sign in a Corvane agent", "<p>" + closed->second + "</p>");
    }
    // {0} is the device name, {1} the code and {2} the default account name, all HTML-escaped. The
    // hidden field posts the code back to answer_code.
    answer_page(response, 200, "Sign in a Corvane agent",
                fmt::format(R"(<p class="device">The Corvane agent on <b>{0}</b> asks to sign in with this code:</p>
<p class="code">{1}</p>
<p>Approve only if it is the code your agent on <b>{0}</b> shows.</p>
<p>Approving signs that agent in to this account: from then on it uploads the combat logs the game writes on
<b>{0}</b> into your sessions, and your characters' data while you share it, until you sign it out there.
Denying leaves it signed out.</p>
<form method="post" action="/device">
<input type="hidden" name="user_code" value="{1}">
<p><label>Sign in as <input name="display_name" value="{2}" maxlength="64"></label></p>
<p><button name="action" value="approve">Approve</button><button name="action" value="deny">Deny</button></p>
</form>)",
                            html_escape(code->device_name), html_escape(code->user_code),
                            html_escape(state.options.display_name)));
}

void answer_code(ServerState& state, const Request& request, Response& response) {
    // The code is normalized again, because the POST could come from anywhere and not just from
    // the form above.
    const std::string user_code = normalized_user_code(request.get_param_value("user_code"));
    const std::string action = request.get_param_value("action");
    if (action != "approve" && action != "deny") {
        return answer_page(response, 400, "Sign in a Corvane agent", "<p>Choose Approve or Deny.</p>");
    }
    // The name is trimmed and checked only for approve; a deny ignores it.
    const std::string display_name(trim(request.get_param_value("display_name")));
    if (action == "approve" &&
        (display_name.empty() || display_name.size() > longest_display_name || !is_valid_utf8(display_name))) {
        return answer_page(response, 400, "Sign in a Corvane agent",
                           "<p>The name to sign in as should be 1 to 64 bytes of text. Go back and fix it.</p>");
    }
    // The code is read again in the same transaction that writes it, so its state and expiry are
    // checked right before the update.
    auto tx = state.store.begin();
    auto code = Store::device_code_by_user_code(tx, user_code);
    if (!code) return answer_page(response, 404, "Unknown code", "<p>No sign-in is waiting for this code.</p>");
    if (auto closed = closed_code(*code, state.now_ms())) {
        return answer_page(response, closed->first, "Sign in a Corvane agent", "<p>" + closed->second + "</p>");
    }
    if (action == "approve") {
        // The approved code is tied to the account with that name through user_id.
        const Account account = Store::account_named(tx, display_name);
        code->state = "approved";
        code->user_id = account.id;
    } else {
        code->state = "denied";
    }
    Store::update_device_code(tx, *code);
    tx.commit();
    if (action == "approve") {
        answer_page(response, 200, "Approved",
                    fmt::format("<p>The agent on <b>{}</b> is signed in as <b>{}</b>. You can close this page.</p>",
                                html_escape(code->device_name), html_escape(display_name)));
    } else {
        answer_page(response, 200, "Denied",
                    fmt::format("<p>The agent on <b>{}</b> was not signed in.</p>", html_escape(code->device_name)));
    }
}

}  // namespace

// GET shows the code or the entry form, and POST answers the code; both share the /device address.
void add_page_routes(Routes& routes, ServerState& state) {
    routes.get("/device",
               [&state](const Request& request, Response& response) { show_code(state, request, response); });
    routes.post("/device",
                [&state](const Request& request, Response& response) { answer_code(state, request, response); });
}

}  // namespace corvane::devserver
