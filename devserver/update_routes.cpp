// The update host: the manifest at /latest/update.json and the release files
// at /releases/NAME, read from the updates folder at each request, so a test
// or a script can put a new release in place while the server runs. Only
// plain file names are served: nothing outside the folder can be reached.
#include <httplib.h>

#include "agent/base/text.h"
#include "devserver/routes.h"
#include "devserver/server_state.h"
#include "platform/files.h"

namespace corvane::devserver {

namespace {

void answer_file(httplib::Response& response, const std::filesystem::path& path, const char* content_type) {
    auto content = platform::read_whole_file(path);
    if (!content) {
        answer_detail(response, 500, "the devserver can't read that file");
    } else if (!content.value()) {
        answer_detail(response, 404, "no such release file here");
    } else {
        response.status = 200;
        response.set_content(std::move(**content), content_type);
    }
}

}  // namespace

void add_update_routes(Routes& routes, ServerState& state) {
    const std::filesystem::path folder = *state.options.updates_folder;
    routes.get("/latest/update\\.json", [folder](const httplib::Request&, httplib::Response& response) {
        answer_file(response, folder / "update.json", "application/json");
    });
    // A name of letters, digits, dots, hyphens and underscores that doesn't
    // begin with a dot: never a path out of the folder.
    routes.get("/releases/([A-Za-z0-9_-][A-Za-z0-9._-]*)", [folder](const httplib::Request& request,
                                                                    httplib::Response& response) {
        answer_file(response, folder / std::string(request.matches[1]), "application/octet-stream");
    });
}

}  // namespace corvane::devserver
