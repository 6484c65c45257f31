#pragma once

#include <QString>

// Who the program is to the desktop. On Windows that is its AppUserModelID: the
// notification centre shows a notification under the name and icon of the Start-menu
// shortcut that carries the same ID, and a click on one finds the program's window by it.
// Elsewhere the desktop file's name (Qx7dApp::setUp) does that work.
class AppIdentity {
public:
    static QString id() { return QStringLiteral("kr.qx7d.QX7D"); }

    // Gives the process its ID; before the first window, so that every window and
    // notification carries it. Does nothing outside Windows.
    static void applyToProcess();

    // Exit statuses of --register-shortcut.
    enum ShortcutStatus {
        ShortcutMade = 0,
        ShortcutFailed = 1,
        // Written, but read back without its ID: the system keeps none on shortcuts.
        ShortcutWithoutId = 4,
    };
    // Makes (or makes again) the shortcut at path (empty: the user's Start menu,
    // QX7D.lnk) to this program, with the program's ID, and reads it back. What went
    // wrong is said on standard error.
    static int registerShortcut(const QString &path);
};
