#pragma once

#include <QPointer>

// Whether a screen or dialog is still shown: it exists and has not been closed. A screen
// that its stack has closed lives on until the event loop deletes it, so a QPointer alone
// would let work that resumes in between touch a screen nobody sees any more.
//
// Take one before a wait and test it after every wait:
//
//     const StillShown shown(this);
//     const auto status = co_await link.status();
//     if (!shown)
//         co_return;
//
// T is any QObject type with isClosed().
template <typename T> class StillShown {
public:
    explicit StillShown(T *widget) : _widget(widget) {}

    explicit operator bool() const { return _widget && !_widget->isClosed(); }
    T *get() const { return _widget.data(); }
    T *operator->() const { return _widget.data(); }

private:
    QPointer<T> _widget;
};
