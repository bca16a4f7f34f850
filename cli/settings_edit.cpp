#include "cli/settings_edit.h"

#include <fmt/format.h>

namespace corvane::cli {

bool edit_settings(const CliContext& context, const ConfigFolder& folder, const std::function<void(Settings&)>& change) {
    auto lock = lock_settings_file();
    auto settings = read_settings(folder);
    if (!settings) {
        context.err << settings.error().text() << "\n";
        return false;
    }
    change(*settings);
    if (auto saved = save_settings(folder, *settings); !saved) {
        context.err << fmt::format("couldn't save the settings: {}\n", saved.error().text());
        return false;
    }
    return true;
}

}  // namespace corvane::cli
