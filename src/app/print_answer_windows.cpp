#include "print_answer.h"

#include "answer_reflow.h"

#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

void print(DWORD stream, UINT icon, const QByteArray &utf8) {
    const HANDLE out = GetStdHandle(stream);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) == FILE_TYPE_UNKNOWN) {
        // Started from Explorer, a shortcut or a console that does not wait for a GUI
        // program: nowhere to print.
        const std::wstring text = answerReflowed(QString::fromUtf8(utf8).trimmed()).toStdWString();
        MessageBoxW(nullptr, text.c_str(), L"QX7D", MB_OK | icon | MB_SETFOREGROUND);
        return;
    }
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        // A console takes text, whatever its code page.
        const std::wstring lines = QString::fromUtf8(utf8).toStdWString();
        WriteConsoleW(out, lines.c_str(), DWORD(lines.size()), &written, nullptr);
        return;
    }
    // A file or a pipe: the bytes as they are.
    WriteFile(out, utf8.constData(), DWORD(utf8.size()), &written, nullptr);
}

} // namespace

void printAnswer(const QByteArray &utf8) {
    print(STD_OUTPUT_HANDLE, MB_ICONINFORMATION, utf8);
}

void printProblem(const QByteArray &utf8) {
    print(STD_ERROR_HANDLE, MB_ICONWARNING, utf8);
}

void printNote(const QByteArray &utf8) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE || GetFileType(err) == FILE_TYPE_UNKNOWN)
        return;
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode)) {
        const std::wstring lines = QString::fromUtf8(utf8).toStdWString();
        WriteConsoleW(err, lines.c_str(), DWORD(lines.size()), &written, nullptr);
        return;
    }
    WriteFile(err, utf8.constData(), DWORD(utf8.size()), &written, nullptr);
}
