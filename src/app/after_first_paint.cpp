#include "after_first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void AfterFirstPaint::run(QWidget *window, std::function<void()> work,
                          std::chrono::milliseconds bound) {
    new AfterFirstPaint(window, std::move(work), bound);
}

AfterFirstPaint::AfterFirstPaint(QWidget *window, std::function<void()> work,
                                 std::chrono::milliseconds bound)
    : QObject(window), _window(window), _work(std::move(work)), _bound(bound) {
    window->installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject *watched, QEvent *event) {
    if (_queued)
        return false;
    if (watched == _window && event->type() == QEvent::Show && !_handle) {
        // The native window exists once the widget is shown: its exposures come there.
        _handle = _window->windowHandle();
        if (_handle)
            _handle->installEventFilter(this);
        QTimer::singleShot(_bound, this, &AfterFirstPaint::_done);
        return false;
    }
    if (watched == _handle && _handle->isExposed() &&
        (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)) {
        // The frame is painted and flushed while this event is delivered; what is posted
        // now runs after it.
        _queued = true;
        QMetaObject::invokeMethod(this, &AfterFirstPaint::_done, Qt::QueuedConnection);
    }
    return false;
}

void AfterFirstPaint::_done() {
    if (!_work)
        return;
    const std::function<void()> work = std::move(_work);
    _work = nullptr;
    _window->removeEventFilter(this);
    if (_handle)
        _handle->removeEventFilter(this);
    deleteLater();
    work();
}
