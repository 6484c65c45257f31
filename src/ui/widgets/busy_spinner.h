#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate circular progress indicator in the primary colour. It only animates
// while it is visible.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr, int diameter = 48);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _diameter;
    int _step = 0;
    QTimer _tick;
};
