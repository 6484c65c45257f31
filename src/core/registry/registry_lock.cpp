#include "registry/registry_lock.h"

RegistryLock::RegistryLock(const QString &storePath)
    : FileLock(storePath + QStringLiteral(".lock"), staleAfter) {}
