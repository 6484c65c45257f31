#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

// Whether this Windows program runs under Wine, in a prefix of its own (the Windows
// stage), rather than on a person's Windows, whose own settings a test must not change.
inline bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#endif
