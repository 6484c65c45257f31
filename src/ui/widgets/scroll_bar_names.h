#pragma once

#include <QObject>

// Gives every scroll bar of the application a Korean accessible name ("세로 스크롤" or
// "가로 스크롤") when it is first polished: Qt leaves them nameless, and a screen
// reader would announce a bare control. Installed once on the application.
class ScrollBarNames : public QObject {
    Q_OBJECT
public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
