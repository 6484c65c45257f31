#include "peer_program.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// Set by the test runner when the peers run outside Wine (scripts/windows/wine-run).
bool relayed() {
    return qEnvironmentVariableIsSet("QX7D_PEER_HOST");
}

} // namespace

void startPeer(QProcess &process, const QString &program, const QStringList &arguments) {
    if (!relayed()) {
        process.start(program, arguments);
        return;
    }
    // Paths among the arguments are given as the peer sees them.
    static const QRegularExpression windowsPath(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    QStringList relayed{program};
    for (const QString &argument : arguments)
        relayed.append(windowsPath.match(argument).hasMatch() ? peerPath(argument) : argument);
    process.start(QStringLiteral(QX7D_PEER_RELAY_PATH), relayed);
}

void askPeerToEnd(QProcess &process) {
    // A console program has no window to be sent WM_CLOSE (QProcess::terminate); the
    // relay ends its peer when its input closes.
    process.closeWriteChannel();
}

QString peerPath(const QString &path) {
    using ToUnix = char *(CDECL *)(LPCWSTR);
    static const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return path; // Windows itself: the peers see the same files
    const std::wstring native = QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
    char *unix = toUnix(native.c_str());
    if (!unix)
        return path;
    const QString result = QString::fromUtf8(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}
