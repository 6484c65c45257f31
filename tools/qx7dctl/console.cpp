#include "console.h"

#include <QString>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Stays false until a CtlConsole has been constructed, so terminalControls() answers no before
// that.
bool terminalControlsOn = false;

#ifdef Q_OS_WIN
// There is one set of these for the process: a second CtlConsole alive at the same time would
// overwrite them with the settings the first had already changed.
UINT savedInputCodePage = 0;
UINT savedOutputCodePage = 0;
DWORD savedErrorMode = 0;
bool errorModeSaved = false;
#endif

} // namespace

CtlConsole::CtlConsole() {
#ifdef Q_OS_WIN
    // The bytes written are the bytes that arrive, as elsewhere: UTF-8 with "\n" line
    // ends, never a "\r" added on the way to a file or a pipe. qx7dctlw, started without
    // standard handles, has no such streams, and the C runtime takes a question about
    // them for a fault of the program.
    for (FILE *stream : {stdout, stderr}) {
        if (_fileno(stream) >= 0)
            _setmode(_fileno(stream), _O_BINARY);
    }
    // Both are 0 when the process has no console.
    savedInputCodePage = GetConsoleCP();
    savedOutputCodePage = GetConsoleOutputCP();
    if (savedOutputCodePage != 0)
        SetConsoleOutputCP(CP_UTF8);
    if (savedInputCodePage != 0)
        SetConsoleCP(CP_UTF8);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode)) {
        savedErrorMode = mode;
        errorModeSaved = true;
        terminalControlsOn = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                             SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
#else
    terminalControlsOn = isatty(fileno(stderr)) == 1;
#endif
}

CtlConsole::~CtlConsole() {
#ifdef Q_OS_WIN
    if (errorModeSaved)
        SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), savedErrorMode);
    if (savedOutputCodePage != 0)
        SetConsoleOutputCP(savedOutputCodePage);
    if (savedInputCodePage != 0)
        SetConsoleCP(savedInputCodePage);
#endif
}

bool CtlConsole::terminalControls() {
    return terminalControlsOn;
}

void ctlWrite(FILE *stream, const QByteArray &utf8) {
    // Text still in the stream's buffer goes out first, because the console write below bypasses
    // that buffer and would overtake it.
    std::fflush(stream);
#ifdef Q_OS_WIN
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring text = QString::fromUtf8(utf8).toStdWString();
        DWORD written = 0;
        WriteConsoleW(handle, text.c_str(), DWORD(text.size()), &written, nullptr);
        return;
    }
#endif
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
    std::fflush(stream);
}

QByteArray ctlReadInput(qsizetype limit) {
#ifdef Q_OS_WIN
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
        // A console hands over what was typed as UTF-16, one line per read.
        std::wstring line(static_cast<size_t>(limit), L'\0');
        DWORD read = 0;
        if (!ReadConsoleW(input, line.data(), DWORD(limit), &read, nullptr))
            return {};
        line.resize(read);
        return QString::fromStdWString(line).toUtf8();
    }
    if (_fileno(stdin) < 0)
        return {};                       // no standard input at all (qx7dctlw)
    _setmode(_fileno(stdin), _O_BINARY); // the bytes as they are, no \r\n or ^Z handling
#endif
    QByteArray bytes(limit, '\0');
    qsizetype filled = 0;
    while (filled < limit) {
        const size_t n = std::fread(bytes.data() + filled, 1, size_t(limit - filled), stdin);
        if (n == 0)
            break;
        filled += qsizetype(n);
    }
    bytes.truncate(filled);
    return bytes;
}

bool ctlInputIsTerminal() {
#ifdef Q_OS_WIN
    return _fileno(stdin) >= 0 && _isatty(_fileno(stdin)) != 0;
#else
    return isatty(fileno(stdin)) == 1;
#endif
}

QByteArray ctlReadLine(qsizetype limit) {
#ifdef Q_OS_WIN
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // A console hands over one line per read.
    if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode))
        return ctlReadInput(limit).trimmed();
#endif
    // fgets stores at most one byte less than the buffer size. With a limit of 10 the buffer is
    // 12, which holds ten bytes of text, the "\n" and the closing zero.
    QByteArray line(limit + 2, '\0');
    if (!std::fgets(line.data(), int(line.size()), stdin))
        return {};
    line.truncate(qsizetype(std::strlen(line.constData())));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A line longer than the limit can fill the place kept for the line break with one more byte
    // of text; it is cut here.
    return line.left(limit);
}

QByteArray ctlReadSecret(const QString &prompt, qsizetype limit) {
    if (!ctlInputIsTerminal())
        return ctlReadInput(limit);
    // The echo goes off before the prompt shows: what is typed at once is not shown
    // either.
    QByteArray line;
#ifdef Q_OS_WIN
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode))
        return ctlReadInput(limit);
    // Line input makes the read return at Enter, and processed input leaves Ctrl+C to the system.
    // Only the echo is taken away.
    SetConsoleMode(input, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
    ctlWrite(stderr, prompt.toUtf8());
    line = ctlReadInput(limit);
    SetConsoleMode(input, mode);
    // Nor was the line break typed.
    ctlWrite(stderr, "\n");
#else
    termios saved{};
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the line break, so the cursor moves to the next line although the
        // typed text stays hidden.
        silent.c_lflag |= ECHONL;
        // TCSAFLUSH also discards input that was typed but not yet read, so keys pressed before
        // the prompt do not become part of the secret.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    ctlWrite(stderr, prompt.toUtf8());
    line = QByteArray(limit + 2, '\0');
    if (std::fgets(line.data(), int(line.size()), stdin))
        line.truncate(qsizetype(std::strlen(line.constData())));
    else
        line.clear();
    // The flush here drops what the terminal still holds unread, such as the rest of an overlong
    // line, before the echo returns.
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    return line;
}
