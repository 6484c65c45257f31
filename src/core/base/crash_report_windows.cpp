// The crash dump of Windows: the process's unhandled-exception filter, and the handler
// of an abort, write a minidump of the process (its threads' stacks and the modules
// loaded, no heap) before it ends. The dump is written from a thread made for it at
// that moment, as a thread whose stack has overflowed cannot write one; this is the one
// thread the program ever makes itself. Everything else it needs (the folder, the
// program's name) is made at install().
#include "base/crash_report.h"

#include <QDir>

#include <csignal>
#include <cwchar>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// dbghelp.h after windows.h
#include <dbghelp.h>

namespace {

constexpr std::size_t kPathSize = 4096;

wchar_t g_parent[kPathSize]; // %LOCALAPPDATA%\QX7D
wchar_t g_folder[kPathSize]; // ...\crashes
wchar_t g_program[64];
EXCEPTION_POINTERS *g_exception = nullptr;
DWORD g_thread = 0;
volatile LONG g_dumping = 0;

void append(wchar_t *&at, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = wchar_t(L'0' + value % 10);
        value /= 10;
    }
    at += digits;
}

void append(wchar_t *&at, DWORD value) {
    wchar_t digits[16];
    int n = 0;
    do {
        digits[n++] = wchar_t(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *at++ = digits[--n];
}

void append(wchar_t *&at, const wchar_t *text) {
    while (*text)
        *at++ = *text++;
}

DWORD WINAPI writeDump(LPVOID) {
    CreateDirectoryW(g_parent, nullptr);
    CreateDirectoryW(g_folder, nullptr);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // ...\crashes\qx7d-20270115-093000-4242.dmp
    wchar_t path[kPathSize + 64];
    wchar_t *at = path;
    append(at, g_folder);
    append(at, L"\\");
    append(at, g_program);
    append(at, L"-");
    append(at, now.wYear, 4);
    append(at, now.wMonth, 2);
    append(at, now.wDay, 2);
    append(at, L"-");
    append(at, now.wHour, 2);
    append(at, now.wMinute, 2);
    append(at, now.wSecond, 2);
    append(at, L"-");
    append(at, GetCurrentProcessId());
    append(at, L".dmp");
    *at = L'\0';
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    exception.ThreadId = g_thread;
    exception.ExceptionPointers = g_exception;
    exception.ClientPointers = FALSE;
    const auto type =
        MINIDUMP_TYPE(MiniDumpNormal | MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);
    const BOOL written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, type,
                                           g_exception ? &exception : nullptr, nullptr, nullptr);
    CloseHandle(file);
    if (!written)
        DeleteFileW(path);
    return written ? 0 : 1;
}

void dump(EXCEPTION_POINTERS *exception) {
    // One dump per crash, whichever thread gets here first.
    if (InterlockedExchange(&g_dumping, 1) != 0)
        return;
    g_exception = exception;
    g_thread = GetCurrentThreadId();
    const HANDLE writer = CreateThread(nullptr, 0, writeDump, nullptr, 0, nullptr);
    if (!writer) {
        writeDump(nullptr);
        return;
    }
    WaitForSingleObject(writer, 120000);
    CloseHandle(writer);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *exception) {
    dump(exception);
    // Ends the process with the exception's code, without Windows' own crash dialog.
    return EXCEPTION_EXECUTE_HANDLER;
}

void onAbort(int) {
    dump(nullptr);
}

bool copyInto(wchar_t *buffer, std::size_t size, const QString &text) {
    const std::wstring wide = text.toStdWString();
    if (wide.size() >= size)
        return false;
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return true;
}

} // namespace

void CrashReport::install(const QString &program, const QString &folder) {
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(folder));
    const QString parent =
        QDir::toNativeSeparators(QDir::cleanPath(folder + QStringLiteral("/..")));
    if (!copyInto(g_folder, kPathSize, native) || !copyInto(g_parent, kPathSize, parent) ||
        !copyInto(g_program, 64, program))
        return;
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
}
