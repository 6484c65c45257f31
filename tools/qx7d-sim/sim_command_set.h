#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The commands a fault option applies to: every command, exact texts, or every
// command that begins with a prefix (written "SW@W*").
struct SimCommandSet {
    bool all = false;
    QSet<QString> exact;
    QStringList prefixes;

    // "all", "CMD" or "PREFIX*".
    void add(const QString &pattern) {
        if (pattern == QLatin1String("all"))
            all = true;
        else if (pattern.endsWith(u'*'))
            prefixes.append(pattern.chopped(1));
        else
            exact.insert(pattern);
    }

    bool contains(const QString &command) const {
        if (all || exact.contains(command))
            return true;
        for (const QString &prefix : prefixes) {
            if (command.startsWith(prefix))
                return true;
        }
        return false;
    }
};
