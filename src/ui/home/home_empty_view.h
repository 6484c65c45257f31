#pragma once

#include <QWidget>

class QPushButton;

// What the home screen shows while no bridge is saved: how to find one, and how to set
// up a new one.
class HomeEmptyView : public QWidget {
    Q_OBJECT
public:
    explicit HomeEmptyView(QWidget *parent = nullptr);

    QPushButton *scanButton() const { return _scan; }
    QPushButton *setupButton() const { return _setup; }

signals:
    void scanRequested();
    void setupRequested();

private:
    QPushButton *_scan;
    QPushButton *_setup;
};
