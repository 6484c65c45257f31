#pragma once

#include <QObject>

// Tells the application that the operations log could not be written, once: the first
// append that fails after one that wrote (or since the start) raises failed(); further
// failures say nothing until a line has been written again. The application shows it
// as a transient message; qx7dctl says so itself, per command.
class OperationLogAlert : public QObject {
    Q_OBJECT
public:
    static OperationLogAlert *instance();

    // Takes in whether an append wrote its line; hands the same back.
    static bool noted(bool written);

    static void resetForTest();

signals:
    void failed();

private:
    OperationLogAlert() = default;

    bool _failing = false;
};
