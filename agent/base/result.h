// Failures as values: a Result holds either the value or the error that says,
// in one sentence, why there is none. Nothing in the agent throws across a
// module boundary; library exceptions are caught at the module's edge and
// turned into one of these.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane {

// The plain error: the sentence a caller logs or shows.
struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
};

template <class E>
struct Failure {
    E error;
};

// Builds the failing side of any Result without naming its value type.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

inline Failure<Error> fail_text(std::string text) { return {Error{std::move(text)}}; }

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
        requires std::is_constructible_v<E, F&&>
    Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<1>(state_); }
    E& error() { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F>
        requires std::is_constructible_v<E, F&&>
    Result(Failure<F> failure) : error_(E(std::move(failure.error))), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return error_; }

private:
    E error_{};
    bool failed_ = false;
};

using Status = Result<void, Error>;

}  // namespace corvane
