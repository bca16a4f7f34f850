#include "agent/api/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "agent/api/root_certificates.h"
#include "agent/base/text.h"

namespace corvane {

namespace {

// libcurl's global set-up is not thread-safe; it runs once, before any handle.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

struct BodyTarget {
    std::string& body;
    std::size_t limit;  // 0: none
    bool over_limit = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* target) {
    auto& into = *static_cast<BodyTarget*>(target);
    if (into.limit != 0 && into.body.size() + size * count > into.limit) {
        into.over_limit = true;
        return 0;  // curl ends the transfer
    }
    into.body.append(data, size * count);
    return size * count;
}

// Each header line arrives alone. A new status line (after a 1xx answer)
// starts the headers afresh, so only the final answer's headers are kept.
size_t collect_header(char* data, size_t size, size_t count, void* target) {
    auto& headers = *static_cast<HttpHeaders*>(target);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(to_lower_ascii(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// What every call of a client (and of its copies) shares: the DNS and TLS
// session caches, which curl locks around each use, one mutex for each kind
// of data, and the idle curl handles with the connections they keep open.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::string roots;
    std::mutex idle_mutex;
    std::vector<CURL*> idle;

    explicit Shared(std::string root_certificates) : roots(std::move(root_certificates)) {
        share = curl_share_init();
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Shared() {
        // Handles first: a share still used by a handle can't be cleaned up.
        for (CURL* handle : idle) curl_easy_cleanup(handle);
        if (share) curl_share_cleanup(share);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // An idle handle, set back to the defaults but with its connections kept,
    // or a new one; null when out of memory.
    CURL* borrow() {
        {
            std::lock_guard guard(idle_mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                curl_easy_reset(handle);
                return handle;
            }
        }
        return curl_easy_init();
    }
    void give_back(CURL* handle) {
        // No options point into the finished call's memory any more.
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
        std::lock_guard guard(idle_mutex);
        if (idle.size() < max_idle) {
            idle.push_back(handle);
            return;
        }
        curl_easy_cleanup(handle);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Shared*>(self)->locks[data].unlock(); }

    // More threads than this calling at once are rare; their extra handles close.
    static constexpr std::size_t max_idle = 8;

    // One call's borrowed handle and its header list, given back on every path.
    class Loan {
    public:
        explicit Loan(Shared& shared) : shared_(shared), handle_(shared.borrow()) {}
        ~Loan() {
            if (handle_) shared_.give_back(handle_);
            curl_slist_free_all(headers);
        }
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        CURL* get() const { return handle_; }
        curl_slist* headers = nullptr;

    private:
        Shared& shared_;
        CURL* handle_;
    };
};

HttpClient::HttpClient(Options options) : options_(std::move(options)) {
    init_curl_once();
    std::string roots = options_.root_certificates.empty() ? std::string(built_in_root_certificates())
                                                           : std::move(options_.root_certificates);
    options_.root_certificates.clear();
    shared_ = std::make_shared<Shared>(std::move(roots));
}

namespace {

int check_stop(void* stop_asked, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return (*static_cast<const std::function<bool()>*>(stop_asked))() ? 1 : 0;
}

}  // namespace

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    if (!shared_->share) return fail_text("can't set up an HTTP request (out of memory?)");
    Shared::Loan easy(*shared_);
    CURL* curl = easy.get();
    if (!curl) return fail_text("can't set up an HTTP request (out of memory?)");

    for (const auto& [name, value] : request.headers) {
        // A line break would start another header; nothing here ever means that.
        if (has_line_break(name) || has_line_break(value)) {
            return fail_text(fmt::format("the header {} holds a line break", lossy_utf8(name)));
        }
        easy.headers = curl_slist_append(easy.headers, fmt::format("{}: {}", name, value).c_str());
    }
    // No "100 Continue" round trip before a large body, and no content type
    // made up for a body that has none.
    easy.headers = curl_slist_append(easy.headers, "Expect:");
    const bool typed = std::any_of(request.headers.begin(), request.headers.end(),
                                   [](const auto& header) { return to_lower_ascii(header.first) == "content-type"; });
    if (!typed) easy.headers = curl_slist_append(easy.headers, "Content-Type:");

    const long limit_ms = static_cast<long>(
        std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(options_.time_limit).count()));
    HttpResponse response;
    curl_blob roots{shared_->roots.data(), shared_->roots.size(), CURL_BLOB_COPY};
    std::array<char, CURL_ERROR_SIZE> error_buffer{};

    curl_easy_setopt(curl, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limit_ms);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer.data());
    // Only the built-in roots: no bundle file or folder of the system.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    if (starts_with_ignoring_case(request.url, "https://")) curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect_body);
    BodyTarget body{response.body, options_.body_limit};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (options_.body_limit != 0) {
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.body_limit));
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
    if (options_.stop_asked) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &check_stop);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &options_.stop_asked);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_ABORTED_BY_CALLBACK) return fail_text(stopped_text);
    if (body.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
        return fail_text(fmt::format("the answer is longer than {} bytes", options_.body_limit));
    }
    if (code != CURLE_OK) {
        const std::string detail =
            error_buffer[0] != '\0' ? std::string(error_buffer.data()) : curl_easy_strerror(code);
        return fail_text(lossy_utf8(detail));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace corvane
