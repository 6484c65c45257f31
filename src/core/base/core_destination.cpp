#include "base/core_destination.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The kernel keeps a process's name (comm) to 15 bytes.
constexpr qsizetype kCommLength = 15;

} // namespace

QString CoreDestination::path() const {
    if (pattern.startsWith(QLatin1Char('|')))
        return QString();
    const QString kept = pattern.isEmpty() ? QStringLiteral("core") : pattern.trimmed();
    QString out;
    bool pidSaid = false;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QChar c = kept.at(i);
        if (c != QLatin1Char('%') || i + 1 >= kept.size()) {
            out += c;
            continue;
        }
        switch (kept.at(++i).unicode()) {
        case '%':
            out += QLatin1Char('%');
            break;
        case 'p':
        case 'P':
        case 'i': // the thread's id: the main thread's is the process's
        case 'I':
            out += QString::number(pid);
            pidSaid = true;
            break;
        case 'u':
            out += QString::number(uid);
            break;
        case 'g':
            out += QString::number(gid);
            break;
        case 's':
            out += QString::number(signal);
            break;
        case 't':
            out += QString::number(time.toSecsSinceEpoch());
            break;
        case 'h':
            out += host;
            break;
        case 'e':
            out += QFileInfo(executable).fileName().left(kCommLength);
            break;
        case 'E':
            out += QString(executable).replace(QLatin1Char('/'), QLatin1Char('!'));
            break;
        case 'c':
            out += limit ? QString::number(*limit) : QStringLiteral("18446744073709551615");
            break;
        case 'd':
            out += QLatin1Char('1');
            break;
        default:
            break; // the kernel drops what it does not know
        }
    }
    if (usesPid && !pidSaid)
        out += QLatin1Char('.') + QString::number(pid);
    if (QDir::isRelativePath(out))
        out = QDir(workingFolder).filePath(out);
    return QDir::cleanPath(out);
}

QString CoreDestination::told(bool fileThere) const {
    const bool noCore = limit && *limit == 0;
    if (pattern.startsWith(QLatin1Char('|'))) {
        const QString program = pattern.mid(1).trimmed().section(QLatin1Char(' '), 0, 0);
        if (program.contains(QLatin1String("systemd-coredump")))
            return QStringLiteral("코어 덤프는 systemd-coredump가 맡았습니다. 터미널에서 "
                                  "\"coredumpctl info %1\"로 봅니다.")
                       .arg(pid) +
                   (noCore ? QStringLiteral(" 코어 크기 제한(ulimit -c)이 0이어서 기록만 있고 "
                                            "코어는 없을 수 있습니다.")
                           : QString());
        return QStringLiteral("코어 덤프는 %1 프로그램에 넘겨졌습니다.").arg(program);
    }
    if (noCore)
        return QStringLiteral("코어 크기 제한(ulimit -c)이 0이어서 코어 파일은 남지 않았습니다.");
    const QString file = path();
    return fileThere
               ? QStringLiteral("코어 파일: %1").arg(file)
               : QStringLiteral("코어 파일은 %1에 남았어야 하지만 지금은 없습니다.").arg(file);
}
