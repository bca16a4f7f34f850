/*
 * Pairs each name in addon_file_names with the generated bytes at the same index, building the
 * array once on the first call and returning that same array afterwards.
 */
#include "agent/game/addon_files.h"

namespace corvane {

const std::array<AddonFile, 3>& built_in_addon_files() {
    static const std::array<AddonFile, 3> files = [] {
        std::array<AddonFile, 3> named;
        for (std::size_t i = 0; i < named.size(); ++i) {
            named[i] = AddonFile{addon_file_names[i], built_in_addon_file_bytes()[i]};
        }
        return named;
    }();
    return files;
}

}  // namespace corvane
