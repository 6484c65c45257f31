#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// A systemd user service manager of the test's own (systemctl_stand_in.cpp): for the life
// of the object, the stand-in and every qx7dctl started with environment() find it
// running, in a temporary folder. Without such an object the stand-in answers as
// systemctl does where no manager runs.
class StandInManager {
public:
    StandInManager() { qputenv(kVariable, QFile::encodeName(_dir.path())); }
    ~StandInManager() { qunsetenv(kVariable); }
    StandInManager(const StandInManager &) = delete;
    StandInManager &operator=(const StandInManager &) = delete;

    static QString systemctl() { return QStringLiteral(QX7D_SYSTEMCTL_STAND_IN); }
    // The environment with the stand-in first on PATH, for a program that runs
    // "systemctl" by name.
    static QProcessEnvironment
    environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(systemctl()).absolutePath());
        env.insert(QStringLiteral("PATH"),
                   folder + QDir::listSeparator() + env.value(QStringLiteral("PATH")));
        return env;
    }

    bool isValid() const { return _dir.isValid(); }
    // enable refuses every unit from now on.
    void refuse() const { write(QStringLiteral("refuse"), {}); }
    // enable refuses a unit that is not in this folder.
    void unitsIn(const QString &folder) const {
        write(QStringLiteral("units"), QFile::encodeName(folder) + '\n');
    }
    // The units enabled now, by name.
    QStringList enabled() const {
        return QDir(_dir.filePath(QStringLiteral("enabled"))).entryList(QDir::Files, QDir::Name);
    }
    // Every call so far, its arguments joined by spaces.
    QStringList calls() const {
        QFile file(_dir.filePath(QStringLiteral("calls")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // A unit made enabled as an earlier run of the program left it.
    void markEnabled(const QString &unit) const {
        QDir().mkpath(_dir.filePath(QStringLiteral("enabled")));
        write(QStringLiteral("enabled/") + unit, "\n");
    }

private:
    static constexpr const char *kVariable = "QX7D_STAND_IN_MANAGER";
    void write(const QString &name, const QByteArray &bytes) const {
        QFile file(_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QTemporaryDir _dir;
};
