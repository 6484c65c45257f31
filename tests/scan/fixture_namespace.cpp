/*
 * Compares the device and inode numbers of this process's network namespace with those of the
 * files in /run/netns whose names begin with the fixture prefix.
 */
#include "fixture_namespace.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

bool insideFixtureNamespace() {
    struct stat own {};
    if (stat("/proc/self/ns/net", &own) != 0)
        return false;
    const QDir named(QStringLiteral("/run/netns"));
    for (const QString &name : named.entryList({fixtureNamespacePrefix + u'*'}, QDir::Files)) {
        struct stat entry {};
        // An inode number is unique only within its device, so both have to match. Names that
        // cannot be read are passed over.
        if (stat(QFile::encodeName(named.filePath(name)).constData(), &entry) == 0 &&
            entry.st_ino == own.st_ino && entry.st_dev == own.st_dev)
            return true;
    }
    return false;
}
