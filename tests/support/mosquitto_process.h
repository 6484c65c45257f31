#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A real mosquitto broker for one test, with a TLS listener on a free loopback port
// and a self-signed certificate made with openssl when the object is made.
//
//   MosquittoProcess broker;
//   QVERIFY(broker.start());                 // anonymous access on
//   broker.useAsRelay();                     // this process's relay is now the broker
//
// stop() and start() again keep the port and the certificate.
class MosquittoProcess {
public:
    MosquittoProcess();
    ~MosquittoProcess();
    MosquittoProcess(const MosquittoProcess &) = delete;
    MosquittoProcess &operator=(const MosquittoProcess &) = delete;

    // Starts the broker and waits until it accepts connections. With anonymous access
    // off (and no password file), every CONNECT is refused with return code 5.
    bool start(bool allowAnonymous = true, int readyTimeoutMs = 20000);
    void stop();
    bool isRunning() const;

    quint16 port() const { return _port; }
    // Points this process's relay settings (QX7D_RELAY_HOST, _PORT, _CERT) at the broker.
    void useAsRelay() const;
    QString certificatePath() const;
    QString keyPath() const;
    // Everything the broker has logged so far (it logs every client it accepts).
    QString log();

    // Writes a fresh self-signed certificate for localhost and 127.0.0.1 and its key.
    static bool makeCertificate(const QString &certificatePath, const QString &keyPath);
    // A loopback port nobody listens on at the moment of the call.
    static quint16 freePort();

private:
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    quint16 _port = 0;
    bool _haveCertificate = false;
    QString _log;
};
