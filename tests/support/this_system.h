// Per-system expectations in the platform's contract tests, so one table row
// can say what each system gives.
#pragma once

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

}  // namespace corvane::testing
