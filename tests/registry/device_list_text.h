#pragma once

#include "registry/saved_device.h"

#include <QList>
#include <QString>
#include <QStringList>

// Device lists written compactly for test tables: devices separated by ";", the
// five fields of each by "|" in the order ip|name|nick|version|key (trailing
// fields may be left out and are empty).
inline QList<SavedDevicePtr> devicesFromText(const QString &text) {
    QList<SavedDevicePtr> list;
    if (text.isEmpty())
        return list;
    for (const QString &entry : text.split(QLatin1Char(';'))) {
        QStringList f = entry.split(QLatin1Char('|'));
        while (f.size() < 5)
            f.append(QString());
        auto d = std::make_shared<SavedDevice>();
        d->ip = f[0];
        d->name = f[1];
        d->nick = f[2];
        d->version = f[3];
        d->key = f[4];
        list.append(d);
    }
    return list;
}

inline QString devicesToText(const QList<SavedDevicePtr> &list) {
    QStringList entries;
    for (const SavedDevicePtr &d : list) {
        QStringList f{d->ip, d->name, d->nick, d->version, d->key};
        while (!f.isEmpty() && f.last().isEmpty())
            f.removeLast();
        entries.append(f.join(QLatin1Char('|')));
    }
    return entries.join(QLatin1Char(';'));
}
