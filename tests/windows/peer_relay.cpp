// qx7d-peer PROGRAM ARGS...: runs one of this machine's test peers for a test under
// Wine, through the peer host (peer_host.py, its address and token in QX7D_PEER_HOST
// as "PORT TOKEN"), and stands in for it: the peer's output is this program's output,
// its exit code this program's exit code. When this program's input closes, the peer
// is asked to end; when this program is killed, the peer is killed.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

constexpr int kNoPeer = 125;

QByteArray frame(char kind, const QByteArray &payload = {}) {
    QByteArray out(5, '\0');
    out[0] = kind;
    qToBigEndian(quint32(payload.size()), out.data() + 1);
    return out + payload;
}

void writeAll(DWORD which, const QByteArray &bytes) {
    HANDLE handle = GetStdHandle(which);
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.constData() + done, DWORD(bytes.size() - done), &written,
                       nullptr))
            return;
        done += written;
    }
}

void fail(const QByteArray &why) {
    writeAll(STD_ERROR_HANDLE, "qx7d-peer: " + why + "\n");
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QStringList host = qEnvironmentVariable("QX7D_PEER_HOST").split(u' ');
    if (arguments.isEmpty() || host.size() != 2) {
        fail("usage: QX7D_PEER_HOST='PORT TOKEN' qx7d-peer PROGRAM ARGS...");
        return kNoPeer;
    }

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(host.at(0).toUInt()));
    if (!socket.waitForConnected(10000)) {
        fail("the peer host does not answer: " + socket.errorString().toUtf8());
        return kNoPeer;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QString program = arguments.takeFirst();
    const QJsonObject start{{"token", host.at(1)},
                            {"program", program},
                            {"arguments", QJsonArray::fromStringList(arguments)}};
    socket.write(frame('S', QJsonDocument(start).toJson(QJsonDocument::Compact)));

    QByteArray received;
    bool ended = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, &app, [&] {
        received += socket.readAll();
        while (received.size() >= 5) {
            const qsizetype size = qFromBigEndian<quint32>(received.constData() + 1);
            if (received.size() < 5 + size)
                return;
            const char kind = received.at(0);
            const QByteArray payload = received.mid(5, size);
            received.remove(0, 5 + size);
            if (kind == 'O') {
                writeAll(STD_OUTPUT_HANDLE, payload);
            } else if (kind == 'E') {
                writeAll(STD_ERROR_HANDLE, payload);
            } else if (kind == 'F') {
                fail("cannot start " + program.toUtf8() + ": " + payload);
                ended = true;
                app.exit(kNoPeer);
            } else if (kind == 'X') {
                ended = true;
                app.exit(QJsonDocument::fromJson(payload).object().value("code").toInt());
            }
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, [&] {
        if (!ended)
            app.exit(kNoPeer);
    });

    // An anonymous pipe cannot be waited on with the event loop: look at it often.
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    QTimer inputPoll;
    if (input != INVALID_HANDLE_VALUE && GetFileType(input) == FILE_TYPE_PIPE) {
        QObject::connect(&inputPoll, &QTimer::timeout, &app, [&] {
            DWORD available = 0;
            if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
                inputPoll.stop();
                socket.write(frame('C')); // closed: the peer is asked to end
                return;
            }
            if (available == 0)
                return;
            QByteArray bytes(qsizetype(available), '\0');
            DWORD read = 0;
            if (ReadFile(input, bytes.data(), available, &read, nullptr))
                socket.write(frame('I', bytes.left(read)));
        });
        inputPoll.start(20);
    }
    return app.exec();
}
