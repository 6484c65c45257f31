#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Whether a window is out of sight as a whole: not shown (hidden behind the tray icon,
// or not shown yet) or minimised. Tells every change. What the window shows when it is
// away nobody sees, so whatever is watched for the person goes on without it.
class WindowAway : public QObject {
    Q_OBJECT
public:
    // Watches window for as long as both live; a child of the window.
    explicit WindowAway(QWidget *window);

    bool away() const { return _away; }

signals:
    void changed(bool away);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _look();

    QPointer<QWidget> _window;
    bool _away = true;
};
