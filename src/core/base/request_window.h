#pragma once

#include <QtGlobal>
#include <coroutine>
#include <deque>
#include <memory>

// A bound on the sockets the process has open at once for its requests to bridges and
// its relay connections: each takes a place before it opens its socket and gives it
// back when the socket is closed. Past the limit, whoever asks waits in a queue, first
// come first served, and goes as soon as a place is given back.
//
// A place for a lasting connection (the relay's, which stays open after its request)
// is given only while lasting ones hold at most half the limit; past that the entry
// comes back at once without a place. Short requests always find room that way, however
// many relay connections are open.
//
// Places are given back from the event loop: a waiter never resumes inside the code
// that released the place it gets.
//
//   RequestWindow::Place place = co_await RequestWindow::shared().enter();
//   // ... open the socket; the place goes back when `place` is destroyed.
class RequestWindow {
    struct Waiter;
    struct State;

public:
    enum class Kind { Request, Lasting };

    // One place in the window, held until destroyed or released. An empty place holds
    // nothing (a lasting entry that was refused, or a place already released).
    class Place {
    public:
        Place() = default;
        Place(Place &&other) noexcept;
        Place &operator=(Place &&other) noexcept;
        ~Place();
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;

        explicit operator bool() const { return bool(_state); }
        void release();

    private:
        friend class RequestWindow;
        Place(std::shared_ptr<State> state, Kind kind) : _state(std::move(state)), _kind(kind) {}

        std::shared_ptr<State> _state;
        Kind _kind = Kind::Request;
    };

    // What `co_await window.enter()` waits on. Destroyed while it waits (its coroutine
    // destroyed), it leaves the queue, or gives back the place it was just given.
    class Entry {
    public:
        Entry(std::shared_ptr<State> state, Kind kind) : _state(std::move(state)), _kind(kind) {}
        Entry(Entry &&other) noexcept;
        Entry &operator=(Entry &&) = delete;
        ~Entry();

        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Place await_resume();

    private:
        std::shared_ptr<State> _state;
        std::shared_ptr<Waiter> _waiter;
        Kind _kind;
        bool _ready = false;   // a place (or the refusal) was there at once
        bool _refused = false; // a lasting entry without a place
        bool _taken = false;
    };

    explicit RequestWindow(int limit);

    // The process's window, its limit made from the open-file limit in force when it is
    // first used.
    static RequestWindow &shared();
    // The limit for an open-file limit: room kept for everything else the process has
    // open (its files, the event loop's own descriptors, the tray, D-Bus, the libraries'
    // own), and no more than maxLimit.
    static int limitFor(long long openFiles);
    static constexpr int maxLimit = 2048;

    Entry enter(Kind kind = Kind::Request) { return Entry(_state, kind); }

    int limit() const;
    // A new limit: a higher one lets waiters go at once, a lower one lets the places
    // held end as they would.
    void setLimit(int limit);
    int inUse() const;
    int lastingInUse() const;
    int waiting() const;

private:
    static void _admit(const std::shared_ptr<State> &state);
    static void _giveBack(const std::shared_ptr<State> &state, Kind kind);

    std::shared_ptr<State> _state;
};
