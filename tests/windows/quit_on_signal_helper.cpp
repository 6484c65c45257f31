// Stands in for qx7d-sim in tst_quit_on_signal: the simulator's way of being asked to
// stop on Windows (QuitOnSignal), in a program that prints "ready", runs its event loop
// until asked, then prints "stopped" and exits 0.
#include "quit_on_signal.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QuitOnSignal quitOnSignal;
    std::puts("ready");
    std::fflush(stdout);
    const int code = app.exec();
    std::puts("stopped");
    std::fflush(stdout);
    return code;
}
