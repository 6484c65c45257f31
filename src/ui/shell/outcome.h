#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>

// The result of something a person closes: a screen or a dialog. The owner settles it
// once (with a value, or with none when it goes away without one); a coroutine awaits
// it with wait(). The waiting coroutine resumes from the event loop, never inside the
// owner's destructor or event handler, and holds only a shared copy of the result, so
// the owner may be gone by then.
template <typename T> class Outcome {
public:
    Outcome() = default;
    Outcome(const Outcome &) = delete;
    Outcome &operator=(const Outcome &) = delete;
    ~Outcome() { settle(std::nullopt); }

    bool settled() const { return _shared->settled; }

    void settle(std::optional<T> value) {
        if (_shared->settled)
            return;
        _shared->settled = true;
        _shared->value = std::move(value);
        if (auto waiter = std::exchange(_shared->waiter, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    // One waiter at a time.
    QCoro::Task<std::optional<T>> wait() const { return _wait(_shared); }

private:
    struct Shared {
        bool settled = false;
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

    // Holds a plain pointer: the waiting frame owns the shared state, and the awaiter
    // stays trivially destructible (g++ 12 may destroy co_await temporaries twice).
    struct Awaiter {
        Shared *shared;
        bool await_ready() const noexcept { return shared->settled; }
        void await_suspend(std::coroutine_handle<> h) noexcept { shared->waiter = h; }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<std::optional<T>> _wait(std::shared_ptr<Shared> shared) {
        co_await Awaiter{shared.get()};
        co_return shared->value;
    }

    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};
