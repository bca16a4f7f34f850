// Small text helpers shared by every module: white space, UTF-8, paths as text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

bool is_space(char c);
std::string_view trim(std::string_view text);
// Empty, or white space only.
bool is_blank(std::string_view text);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
std::string to_lower_ascii(std::string_view text);

bool is_valid_utf8(std::string_view text);
// The number of characters (code points) in valid UTF-8.
std::size_t code_points(std::string_view text);
// Invalid sequences become U+FFFD, so the text can go into a note or JSON.
std::string lossy_utf8(std::string_view text);
// The text as it may reach a terminal or a log: invalid sequences and every
// control character but line feed and tab (escape, carriage return, the C1
// controls) become U+FFFD, so nothing from outside can move the cursor, clear
// the screen or rewrite a line already shown.
std::string shown_text(std::string_view text);

// The path as UTF-8, or nothing when it isn't valid Unicode.
std::optional<std::string> path_utf8(const std::filesystem::path& path);
// The path as UTF-8 for showing; invalid parts are replaced.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path utf8_path(std::string_view text);

}  // namespace corvane
