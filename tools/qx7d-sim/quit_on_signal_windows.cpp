#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QTimer>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// Runs on a thread of the system's: the quit is queued to the loop.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent) {
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
    // An anonymous pipe cannot be waited on by the event loop: it is looked at often,
    // and what comes through it is dropped.
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE || GetFileType(input) != FILE_TYPE_PIPE)
        return;
    auto *inputPoll = new QTimer(this);
    connect(inputPoll, &QTimer::timeout, this, [inputPoll, input] {
        DWORD available = 0;
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
            inputPoll->stop();
            QCoreApplication::quit();
            return;
        }
        char drop[512];
        DWORD read = 0;
        if (available > 0)
            ReadFile(input, drop, DWORD(qMin<DWORD>(available, sizeof drop)), &read, nullptr);
    });
    inputPoll->start(50);
}

QuitOnSignal::~QuitOnSignal() {
    SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
}
