// settings.json: whatever the file holds, reading it gives settings or an
// error, and settings read from it are written and read back unchanged.
#include "agent/config/settings.h"
#include "tests/fuzz/fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConfigFolder read_from{fuzz::scratch_folder() / "read"};
    const ConfigFolder written_to{fuzz::scratch_folder() / "written"};
    fuzz::write_file(settings_path(*read_from.location), fuzz::text_of(data, size));
    auto settings = read_settings(read_from);
    if (!settings) {
        fuzz::check(!settings.error().text().empty(), "an error says why");
        return 0;
    }
    // A folder path that isn't UTF-8 can't be written as text; that is refused, not lost.
    if (auto saved = save_settings(written_to, *settings); saved) {
        auto again = read_settings(written_to);
        fuzz::check(again && *again == *settings, "settings survive being written and read back");
    }
    return 0;
}
