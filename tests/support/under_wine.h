#pragma once

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

// Whether this Windows program runs under Wine, in a prefix of its own (the Windows
// stage), rather than on a person's Windows, whose own settings a test must not change.
inline bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Where Wine's Task Scheduler keeps a task of its root folder (or of a folder below it,
// "QX7D/name"), in the test's own Wine prefix.
inline QString wineTaskFile(const QString &name) {
    return QStringLiteral("C:/windows/system32/tasks/") + name;
}
#endif
