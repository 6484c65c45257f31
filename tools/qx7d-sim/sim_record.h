#pragma once

#include <QFile>
#include <QString>
#include <QStringView>

// The log of every request the simulated bridges receive (--record FILE), for tests
// that check what was sent, in which order and when. One line per request:
//
//   MS <tab> ADDR:PORT <tab> http|relay <tab> COMMAND
//
// MS is the system's monotonic clock in milliseconds (comparable across processes on
// one machine); COMMAND is the command text percent-encoded except for letters,
// digits and -._~@,/?=& (a request for a path other than /c is written as its
// target, which begins with "/"). Lines are appended and written at once, each in
// one write, so several simulators may share one file.
class SimRecord {
public:
    // False with *error set when the file cannot be opened for appending.
    bool open(const QString &path, QString *error);

    void note(const QString &bridge, QStringView via, const QString &command);

private:
    QFile _file;
};
