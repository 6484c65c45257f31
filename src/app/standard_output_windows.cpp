#include "standard_output.h"

#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

void writeStandardOutput(const QByteArray &utf8) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        DWORD mode = 0;
        if (!GetConsoleMode(out, &mode)) { // a file or a pipe: the bytes as they are
            WriteFile(out, utf8.constData(), DWORD(utf8.size()), &written, nullptr);
            return;
        }
    } else if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    } else {
        return;
    }
    if (out == INVALID_HANDLE_VALUE)
        return;
    // A console takes text, whatever its code page.
    const std::wstring text = QString::fromUtf8(utf8).toStdWString();
    WriteConsoleW(out, text.c_str(), DWORD(text.size()), &written, nullptr);
}
