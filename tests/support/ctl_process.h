#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>

// One run of qx7dctl as a child process, the way a technician's script runs it.
struct CtlRun {
    int code = -1; // -1: did not start, crashed or took longer than 90 s (a busy machine, Wine)
    QByteArray out;
    QByteArray err;
};

// How the child is set up beyond its arguments, environment and input bytes.
struct CtlSetup {
    QString inputFile;             // standard input from this file instead of the bytes
    std::function<void()> inChild; // runs in the child before qx7dctl starts (Unix only)
};

CtlRun runCtl(const QStringList &arguments,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
              const QByteArray &input = {}, const CtlSetup &setup = {});
