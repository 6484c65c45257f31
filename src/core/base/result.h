#pragma once

#include <QString>
#include <optional>
#include <tuple> // std::ignore, for a failure its caller leaves on purpose
#include <utility>
#include <variant>

// Why an operation did not do what it was asked: the reason as the caller shows it
// (English for the shell, Korean where the screens show it as is) and, for the callers
// that act differently on it, what kind of failure it was.
struct Failure {
    enum class Kind {
        Failed,      // the operation ran and did not succeed; why says how
        Busy,        // another process held what it needs for the whole wait
        Unavailable, // what it needs cannot be made or reached (a read-only folder)
    };

    QString why;
    Kind kind = Kind::Failed;

    static Failure busy(QString why) { return {std::move(why), Kind::Busy}; }
    static Failure unavailable(QString why) { return {std::move(why), Kind::Unavailable}; }
};

// The value of an operation that can fail with a reason, or its Failure. Returned by
// value and awaited as QCoro::Task<Result<T>>; moving one moves the value or the text,
// never copies them.
template <typename T> class [[nodiscard]] Result {
public:
    // No value yet: a failure without a reason (what QCoro::waitFor holds until the
    // awaited task gives its result).
    Result() : _state(std::in_place_index<1>) {}
    Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : _state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return _state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T &value() & { return std::get<0>(_state); }
    const T &value() const & { return std::get<0>(_state); }
    T &&value() && { return std::get<0>(std::move(_state)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    // Why it failed; only when !ok().
    const Failure &failure() const & { return std::get<1>(_state); }
    Failure &&failure() && { return std::get<1>(std::move(_state)); }
    const QString &why() const { return failure().why; }
    Failure::Kind kind() const { return failure().kind; }
    // The reason, empty when ok(): for messages that may go either way.
    QString whyOrEmpty() const { return ok() ? QString() : failure().why; }

private:
    std::variant<T, Failure> _state;
};

// An operation that has no value to give: done, or its Failure. A default one is done.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : _failure(std::move(failure)) {}
    static Result done() { return {}; }

    bool ok() const { return !_failure; }
    explicit operator bool() const { return ok(); }

    // Why it failed; only when !ok().
    const Failure &failure() const & { return *_failure; }
    Failure &&failure() && { return *std::move(_failure); }
    const QString &why() const { return _failure->why; }
    Failure::Kind kind() const { return _failure->kind; }

    // The reason, empty when done: for the texts that join reasons of several steps.
    QString whyOrEmpty() const { return _failure ? _failure->why : QString(); }

private:
    std::optional<Failure> _failure;
};
