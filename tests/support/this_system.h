// Per-system expectations in the tests, so one table row can say what each
// system gives, and what Wine (which runs the Windows tests here) can't show.
#pragma once

#include <filesystem>
#include <string>

namespace corvane::testing {

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

template <class T>
T if_windows(T windows, T other) {
    return on_windows ? windows : other;
}

// The system's own words for an error: the POSIX error number's on Linux,
// the Windows error code's on Windows.
std::string system_error_words(int posix_error, unsigned long windows_error);

// A path with a name that isn't Unicode: a byte that isn't UTF-8 where paths
// are bytes, a lone UTF-16 surrogate where they are UTF-16 (Windows).
std::filesystem::path path_that_isnt_unicode();

// Whether this Windows program runs under Wine rather than Windows (always
// false elsewhere). Only for skipping a check of something Wine doesn't do
// as Windows does: the check still runs on Windows.
bool under_wine();

// Why a check is left to Windows under Wine: Wine keeps no creation times, so
// the agent takes no identity or creation time for a file there, and a log
// has no key.
inline constexpr const char* no_log_key_under_wine =
    "Wine keeps no creation times, so a log has no key under Wine: what hangs on it (uploads.json, a log known "
    "again after a rename or a move, the archive's \"went up whole\") shows on Windows only";
inline constexpr const char* wine_keeps_a_removed_folders_watch =
    "Wine doesn't end a folder's watch when the folder is removed";
inline constexpr const char* wine_makes_no_names_that_arent_unicode =
    "Wine names its files in UTF-8, so it can't make a file whose name isn't Unicode (nor a symbolic link)";

// Why an end on request is left to Windows under Wine: a program run there
// with its output in pipes has no console, and Wine sends a Ctrl-Break only
// through one.
inline constexpr const char* wine_sends_no_ctrl_break =
    "Wine sends no Ctrl-Break without a console: the end on request shows on Windows only";

// Empty when only this user can open the file or folder; else what lets
// others in (the permission bits, or the access entries as security
// descriptor text). Under Wine, which makes access entries up from the Unix
// permission bits with one for the system always there, the system's entry
// is allowed too.
std::string others_can_open(const std::filesystem::path& path);

// How many handles this process holds open on the file. Windows can't list
// them by file: there it is 1 while any handle is open (the file can't be
// opened without sharing), else 0.
int handles_on(const std::filesystem::path& path);

#ifdef _WIN32
// The access entries Windows keeps for a file, as security descriptor text.
std::string access_entries(const std::filesystem::path& path);
std::string current_user_sid();
#endif

}  // namespace corvane::testing
