/*
 * Runs a caller's change through edit_settings and turns either kind of failure, the edit itself
 * or its save, into one line on the error stream and a false result.
 */
#include "cli/settings_edit.h"

#include <fmt/format.h>

namespace corvane::cli {

bool edit_settings_or_say(const CliContext& context, const ConfigFolder& folder,
                          const std::function<void(Settings&)>& change) {
    auto edit = edit_settings(folder, [&](Settings& settings) {
        change(settings);
        return true;
    });
    if (!edit) {
        context.err << edit.error().text() << "\n";
        return false;
    }
    // A read and change that worked can still fail to save; that comes back in save_error, not as
    // the edit's error.
    if (edit->save_error) {
        context.err << fmt::format("couldn't save the settings: {}\n", edit->save_error->text());
        return false;
    }
    return true;
}

}  // namespace corvane::cli
