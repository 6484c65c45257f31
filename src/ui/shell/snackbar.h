#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

// A transient message at the bottom of a screen. A new message replaces the one shown.
class Snackbar : public QFrame {
    Q_OBJECT
public:
    explicit Snackbar(QWidget *screen);

    void showMessage(const QString &text, int durationMs);
    // The message on show, empty once its time is up.
    QString text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SnackbarProbe;
    void _place();

    QLabel *_label;
    QTimer _timer;
};
