/*
 * Doubles every occurrence of the given mnemonic character, so "a_b" with '_' becomes "a__b".
 */
#include "agent/app/menu_label.h"

namespace corvane {

std::string label_as_written(std::string_view text, char mnemonic) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == mnemonic) out += c;
    }
    return out;
}

}  // namespace corvane
