#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// One computer's data folder for the transfer tests: APPDATA pointed at it while it is
// in use, its files written and read by name.
class TransferFolder {
public:
    TransferFolder() { QDir().mkpath(folder()); }

    // This folder's registry and files beside it are the program's from now on.
    void use() const { qputenv("APPDATA", QFile::encodeName(_dir.path())); }

    QString folder() const { return _dir.filePath(QStringLiteral("QX7D")); }
    QString path(const QString &name) const { return QDir(folder()).filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QByteArray read(const QString &name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every file of the folder and its bytes (lock files left out: they come and go).
    QMap<QString, QByteArray> files() const {
        QMap<QString, QByteArray> all;
        for (const QString &name : QDir(folder()).entryList(QDir::Files)) {
            if (!name.endsWith(QLatin1String(".lock")))
                all.insert(name, read(name));
        }
        return all;
    }

private:
    QTemporaryDir _dir;
};
