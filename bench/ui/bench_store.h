#pragma once

#include <QString>
#include <QStringList>

// A device registry for the benchmarks, written into APPDATA the way the application
// finds it, plus the environment every benchmark process runs under.
class BenchStore {
public:
    // Writes APPDATA/QX7D/devices.json with one bridge per address, named name0, name1,
    // ... when namePrefix is not empty, with the nickname "bridge N" otherwise.
    static bool write(const QString &appData, const QStringList &addresses,
                      const QString &namePrefix = QString());
    // The same address count times.
    static QStringList repeated(const QString &address, int count);

    // Keeps any relay attempt on a closed loopback port, so that nothing resolves a
    // host name or leaves the machine, and draws offscreen unless told otherwise.
    static void setSafeEnvironment();
};
