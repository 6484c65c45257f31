#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

class QWidget;
class QWindow;

// Work that the window's first frame does not show (its icon for the window manager and
// the task bar, decoded from nine images), done once that frame has been painted and
// handed to the window system, so that it does not hold the frame back. A window the
// system never paints (shown on another desktop, or minimised before its first frame)
// gets it at the latest `bound` after it was shown; a window that is never shown, never.
class AfterFirstPaint : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultBound{2000};

    // Owned by window; ends itself once work has run.
    static void run(QWidget *window, std::function<void()> work,
                    std::chrono::milliseconds bound = defaultBound);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AfterFirstPaint(QWidget *window, std::function<void()> work, std::chrono::milliseconds bound);
    void _done();

    QWidget *_window;
    QPointer<QWindow> _handle;
    std::function<void()> _work;
    std::chrono::milliseconds _bound;
    bool _queued = false;
};
