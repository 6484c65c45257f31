#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

// One run of qx7dctl as a child process, the way a technician's script runs it.
struct CtlRun {
    int code = -1; // -1: did not start, crashed or took longer than 30 s
    QByteArray out;
    QByteArray err;
};

CtlRun runCtl(const QStringList &arguments,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
              const QByteArray &input = {});
