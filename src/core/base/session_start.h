#pragma once

#include "base/result.h"

#include <QString>
#include <optional>

// The entry that starts the application when the person logs on: on Windows the value
// "QX7D" under the current user's Run key
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), elsewhere the XDG autostart entry
// qx7d.desktop in $XDG_CONFIG_HOME/autostart (~/.config/autostart without it). The entry
// starts the program it was made for, with trayArgument when the program is to start in
// the tray.
//
// The entry itself is the setting: it is on only while the entry is there and switched
// on, so an entry deleted by hand, or switched off in the desktop's list of programs that
// start with the session (Task Manager's "Startup" on Windows, Hidden or
// X-GNOME-Autostart-enabled=false in the file elsewhere), reads as off.
class SessionStart {
public:
    // The argument that starts the application in the tray, its window hidden.
    static QString trayArgument() { return QStringLiteral("--tray"); }

    // The entry for the program at this path; the running program's without one.
    explicit SessionStart(QString program = {});

    const QString &program() const { return _program; }
    // Where the entry is kept, for a message: the file, or the key and the value's name.
    QString location() const;

    // Whether the entry is there and switched on.
    bool isOn() const;
    // The command line the entry holds, as the session reads it; none without an entry.
    std::optional<QString> command() const;

    // Writes the entry for the program (replacing one there, switched on again), with
    // trayArgument when inTray; fails, with the reason in English, when it could not.
    Result<void> turnOn(bool inTray) const;
    // Removes the entry (done also when there was none); fails, saying why, when it could
    // not be removed.
    Result<void> turnOff() const;

private:
    QString _program;
};
