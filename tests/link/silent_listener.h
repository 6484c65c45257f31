#pragma once

#include <QString>
#include <QTest>

// Skips the calling test where no silent listener can be made.
#define QX7D_NEED_SILENT_LISTENER()                                                                \
    do {                                                                                           \
        if (!SilentListener::supported)                                                            \
            QSKIP("a listener that never completes a handshake needs Linux's listen backlog");     \
    } while (false)

#ifdef QX7D_HAVE_SILENT_LISTENER

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port whose connection attempts neither succeed nor fail: it listens
// with the shortest backlog, never accepts, and two connections of its own fill the
// queue, so the kernel drops every further SYN and a client's connect() hangs.
class SilentListener {
public:
    static constexpr bool supported = true;

    SilentListener() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(_listener, 0) != 0)
            return;
        socklen_t length = sizeof addr;
        ::getsockname(_listener, reinterpret_cast<sockaddr *>(&addr), &length);
        _port = ntohs(addr.sin_port);
        for (int &filler : _fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        }
        ::usleep(100 * 1000); // let both handshakes settle into the queue
    }
    ~SilentListener() {
        for (int filler : _fillers)
            ::close(filler);
        ::close(_listener);
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    bool isValid() const { return _port != 0; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }

private:
    int _listener = -1;
    int _fillers[2] = {-1, -1};
    quint16 _port = 0;
};

#else

// Other platforms complete or refuse such handshakes: there is nothing to listen with.
class SilentListener {
public:
    static constexpr bool supported = false;
    bool isValid() const { return false; }
    QString address() const { return {}; }
};

#endif
