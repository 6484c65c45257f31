// The XDG autostart entry: a desktop entry file that the session starts at logon
// (freedesktop.org's Desktop Application Autostart and Desktop Entry rules).
#include "base/session_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace {

QString entryPath() {
    // A relative XDG_CONFIG_HOME is not to be used: the default stands then.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/qx7d.desktop");
}

// One argument of an Exec line: quoted, with the characters quoting reserves escaped.
QString execArgument(const QString &argument) {
    QString quoted(u'"');
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// The text as a string value of the file: backslash and control characters escaped.
QString stringValue(const QString &text) {
    QString value;
    for (const QChar c : text) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

// A string value as the session reads it.
QString unescaped(const QString &value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            text += u' ';
        else if (next == u'n')
            text += u'\n';
        else if (next == u't')
            text += u'\t';
        else if (next == u'r')
            text += u'\r';
        else
            text += next; // "\\" and anything else: the character itself
    }
    return text;
}

// The keys of the file's [Desktop Entry] group; empty when there is no such file.
QHash<QString, QString> entryKeys() {
    QFile file(entryPath());
    QHash<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inEntry = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || line.startsWith(u'#') || equals <= 0)
            continue;
        keys.insert(line.left(equals).trimmed(), unescaped(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

} // namespace

QString SessionStart::location() const {
    return entryPath();
}

bool SessionStart::isOn() const {
    const QHash<QString, QString> keys = entryKeys();
    return keys.contains(QStringLiteral("Exec")) &&
           keys.value(QStringLiteral("Hidden")) != QStringLiteral("true") &&
           keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QStringLiteral("false");
}

std::optional<QString> SessionStart::command() const {
    const QHash<QString, QString> keys = entryKeys();
    if (!keys.contains(QStringLiteral("Exec")))
        return std::nullopt;
    return keys.value(QStringLiteral("Exec"));
}

Result<void> SessionStart::turnOn(bool inTray) const {
    // A percent sign starts a field code; doubled, it is a valid entry that GLib's
    // launcher (GNOME's session) still fails to load, as it looks for the program before
    // it reads the doubling.
    if (_program.contains(u'%'))
        return Failure{
            QStringLiteral("the program's path %1 holds a percent sign, which an autostart "
                           "entry cannot carry")
                .arg(_program)};
    QString exec = execArgument(_program);
    if (inTray)
        exec += u' ' + trayArgument();
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=QX7D\n"
                                        "Comment=QX7D 전원 장치 관리\n"
                                        "TryExec=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(stringValue(_program), stringValue(exec));
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Failure{QStringLiteral("cannot make the folder of %1").arg(path)};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return Failure{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    return Result<void>::done();
}

Result<void> SessionStart::turnOff() const {
    QFile file(entryPath());
    if (file.exists() && !file.remove())
        return Failure{
            QStringLiteral("cannot remove %1: %2").arg(file.fileName(), file.errorString())};
    return Result<void>::done();
}
