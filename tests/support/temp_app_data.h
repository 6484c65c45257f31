#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// Points APPDATA at a fresh temporary directory for the life of the object, so a
// test never touches the user's real registry, and restores it afterwards.
class TempAppData {
public:
    TempAppData() : _hadOld(qEnvironmentVariableIsSet("APPDATA")), _old(qgetenv("APPDATA")) {
        qputenv("APPDATA", QFile::encodeName(_dir.path()));
    }
    ~TempAppData() {
        if (_hadOld)
            qputenv("APPDATA", _old);
        else
            qunsetenv("APPDATA");
    }
    TempAppData(const TempAppData &) = delete;
    TempAppData &operator=(const TempAppData &) = delete;

    bool isValid() const { return _dir.isValid(); }
    QString path() const { return _dir.path(); }
    QString storeDir() const { return _dir.filePath(QStringLiteral("QX7D")); }
    QString storePath() const { return storeDir() + QStringLiteral("/devices.json"); }

    // The file's bytes; empty when it does not exist.
    QByteArray storeBytes() const {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool writeStore(const QByteArray &bytes) const {
        QDir().mkpath(storeDir());
        QFile file(storePath());
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir _dir;
    bool _hadOld;
    QByteArray _old;
};
