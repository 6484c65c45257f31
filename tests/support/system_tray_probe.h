#pragma once

#include "tray/system_tray.h"

#include <QSystemTrayIcon>

// What the tests read of the tray beyond what the desktop shows.
class SystemTrayProbe {
public:
    explicit SystemTrayProbe(const SystemTray *tray) : _tray(tray) {}

    // Whether the icon is in the tray.
    bool iconShown() const { return _tray->_icon && _tray->_icon->isVisible(); }
    // The picture the icon shows (none before the icon is made).
    QIcon icon() const { return _tray->_icon ? _tray->_icon->icon() : QIcon(); }

private:
    const SystemTray *_tray;
};
