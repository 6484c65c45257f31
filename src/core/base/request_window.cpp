#include "base/request_window.h"

#include "base/open_file_limit.h"

#include <QCoreApplication>
#include <algorithm>

struct RequestWindow::Waiter {
    std::coroutine_handle<> handle;
    Kind kind = Kind::Request;
    bool given = false;   // a place was given to it
    bool refused = false; // a lasting entry the window had no room for
};

struct RequestWindow::State {
    int limit = 1;
    int inUse = 0;
    int lastingInUse = 0;
    std::deque<std::shared_ptr<Waiter>> queue;

    int lastingLimit() const { return std::max(1, limit / 2); }
};

namespace {

// Resumed from the event loop, never inside the release that decided it.
template <typename W> void post(std::shared_ptr<W> waiter) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiter] {
            if (auto handle = std::exchange(waiter->handle, {}))
                handle.resume();
        },
        Qt::QueuedConnection);
}

} // namespace

RequestWindow::RequestWindow(int limit) : _state(std::make_shared<State>()) {
    _state->limit = std::max(1, limit);
}

RequestWindow &RequestWindow::shared() {
    static RequestWindow window(limitFor(OpenFileLimit::current()));
    return window;
}

int RequestWindow::limitFor(long long openFiles) {
    // A quarter, and at least 128 descriptors, stay for the rest of the program.
    const long long room = std::max(128LL, openFiles / 4);
    return int(std::clamp(openFiles - room, 16LL, (long long)maxLimit));
}

int RequestWindow::limit() const {
    return _state->limit;
}

void RequestWindow::setLimit(int limit) {
    _state->limit = std::max(1, limit);
    _admit(_state);
}

int RequestWindow::inUse() const {
    return _state->inUse;
}

int RequestWindow::lastingInUse() const {
    return _state->lastingInUse;
}

int RequestWindow::waiting() const {
    return int(_state->queue.size());
}

// Gives places to the queue's head while there are any; a lasting waiter finds the
// lasting share full when it reaches the head, and goes without one.
void RequestWindow::_admit(const std::shared_ptr<State> &state) {
    while (!state->queue.empty()) {
        const auto &head = state->queue.front();
        if (head->kind == Kind::Lasting && state->lastingInUse >= state->lastingLimit()) {
            head->refused = true;
        } else if (state->inUse < state->limit) {
            head->given = true;
            ++state->inUse;
            if (head->kind == Kind::Lasting)
                ++state->lastingInUse;
        } else {
            return;
        }
        post(head);
        state->queue.pop_front();
    }
}

void RequestWindow::_giveBack(const std::shared_ptr<State> &state, Kind kind) {
    --state->inUse;
    if (kind == Kind::Lasting)
        --state->lastingInUse;
    _admit(state);
}

RequestWindow::Place::Place(Place &&other) noexcept
    : _state(std::move(other._state)), _kind(other._kind) {}

RequestWindow::Place &RequestWindow::Place::operator=(Place &&other) noexcept {
    if (this != &other) {
        release();
        _state = std::move(other._state);
        _kind = other._kind;
    }
    return *this;
}

RequestWindow::Place::~Place() {
    release();
}

void RequestWindow::Place::release() {
    if (auto state = std::exchange(_state, nullptr))
        _giveBack(state, _kind);
}

RequestWindow::Entry::Entry(Entry &&other) noexcept
    : _state(std::move(other._state)), _waiter(std::move(other._waiter)), _kind(other._kind),
      _ready(other._ready), _refused(other._refused), _taken(other._taken) {
    other._taken = true;
}

RequestWindow::Entry::~Entry() {
    if (_taken || !_state)
        return;
    if (_ready) {
        // A place given at once and never taken.
        if (!_refused)
            _giveBack(_state, _kind);
        return;
    }
    if (!_waiter)
        return;
    _waiter->handle = {}; // the posted resume, if any, does nothing now
    if (_waiter->given) {
        _giveBack(_state, _kind);
    } else if (!_waiter->refused) {
        auto &queue = _state->queue;
        queue.erase(std::find(queue.begin(), queue.end(), _waiter));
    }
}

bool RequestWindow::Entry::await_ready() {
    if (!_state->queue.empty())
        return false;
    if (_kind == Kind::Lasting && _state->lastingInUse >= _state->lastingLimit()) {
        _ready = _refused = true;
        return true;
    }
    if (_state->inUse >= _state->limit)
        return false;
    ++_state->inUse;
    if (_kind == Kind::Lasting)
        ++_state->lastingInUse;
    _ready = true;
    return true;
}

void RequestWindow::Entry::await_suspend(std::coroutine_handle<> handle) {
    _waiter = std::make_shared<Waiter>();
    _waiter->handle = handle;
    _waiter->kind = _kind;
    _state->queue.push_back(_waiter);
}

RequestWindow::Place RequestWindow::Entry::await_resume() {
    _taken = true;
    const bool refused = _ready ? _refused : _waiter->refused;
    if (refused)
        return Place();
    return Place(_state, _kind);
}
