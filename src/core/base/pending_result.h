#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

// A result that arrives later, awaited by any number of coroutines, each with its
// own time limit. A copy refers to the same result.
//
// Completing it never runs a waiter inside the caller: every waiter resumes from the
// event loop afterwards. Code that completes a result from a socket handler therefore
// finishes that handler before any waiter runs, and a waiter must check, after its
// wait, whether the state it relies on still holds.
template <typename T> class PendingResult {
    struct Waiter {
        std::coroutine_handle<> handle;
        std::unique_ptr<QTimer> timer;
        bool resumed = false;

        void resume() {
            if (resumed)
                return;
            resumed = true;
            if (timer)
                timer->stop();
            handle.resume();
        }
    };

    struct State {
        bool done = false;
        std::optional<T> value;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };

public:
    PendingResult() : _state(std::make_shared<State>()) {}

    bool isDone() const { return _state->done; }

    void complete(T value) {
        if (_state->done)
            return;
        _state->value = std::move(value);
        _finish();
    }

    // Ends the wait without a value.
    void fail() {
        if (!_state->done)
            _finish();
    }

    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> state, std::optional<std::chrono::milliseconds> limit)
            : _state(std::move(state)), _limit(limit) {}

        bool await_ready() const noexcept { return _state->done; }

        void await_suspend(std::coroutine_handle<> handle) {
            auto waiter = std::make_shared<Waiter>();
            waiter->handle = handle;
            if (_limit) {
                waiter->timer = std::make_unique<QTimer>();
                waiter->timer->setSingleShot(true);
                waiter->timer->setTimerType(Qt::PreciseTimer);
                std::weak_ptr<Waiter> weak = waiter;
                QObject::connect(waiter->timer.get(), &QTimer::timeout, [weak] {
                    if (auto w = weak.lock())
                        _post(std::move(w));
                });
                waiter->timer->start(*_limit);
            }
            _state->waiters.push_back(std::move(waiter));
        }

        // The value; none when the wait ran out of time or the result failed.
        std::optional<T> await_resume() const { return _state->value; }

    private:
        std::shared_ptr<State> _state;
        std::optional<std::chrono::milliseconds> _limit;
    };

    // Waits for the result, at most `limit` when one is given.
    Awaiter wait(std::optional<std::chrono::milliseconds> limit = std::nullopt) const {
        return Awaiter(_state, limit);
    }

private:
    void _finish() {
        _state->done = true;
        auto waiters = std::exchange(_state->waiters, {});
        for (auto &waiter : waiters)
            _post(std::move(waiter));
    }

    // Resumes from the event loop, never inside the signal or call that decided it.
    static void _post(std::shared_ptr<Waiter> waiter) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter->resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> _state;
};
