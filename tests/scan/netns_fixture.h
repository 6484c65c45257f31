#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// Two network namespaces made for one test and joined by a veth pair: a scanning
// host and a LAN that holds simulated bridges. Everything it made is deleted again
// by the destructor, also when the test fails; the processes it starts die with the
// process that started them.
//
//   NetnsFixture net;
//   if (!net.create()) QFAIL(...);
//   net.addHostAddress(net.network() + ".1/24");
//   net.startSim(net.network() + ".2", {"--name", "alpha"});
//   auto json = net.runInHost(scanRunner, {});
class NetnsFixture {
public:
    NetnsFixture();
    ~NetnsFixture();
    NetnsFixture(const NetnsFixture &) = delete;
    NetnsFixture &operator=(const NetnsFixture &) = delete;

    // Why namespaces cannot be made here, or the empty text when they can.
    static QString unavailableReason();

    // Makes both namespaces, the veth pair and brings every link up.
    bool create();
    QString error() const { return _error; }

    QString hostNamespace() const { return _host; }
    QString lanNamespace() const { return _lan; }
    // First three parts of a /24 that this fixture owns, e.g. "10.61.17"; index picks
    // another network of the same fixture.
    QString network(int index = 0) const;

    // An address with its prefix length ("10.61.17.1/24") on the veth end.
    bool addHostAddress(const QString &cidr);
    bool addLanAddress(const QString &cidr);

    // Starts qx7d-sim in the LAN namespace listening on address (port 80 unless the
    // address names one), once its listening socket is up.
    bool startSim(const QString &address, const QStringList &arguments = {});
    // Starts qx7d-sim in the host namespace, e.g. as a stand-in on loopback.
    bool startSimInHost(const QString &address, const QStringList &arguments = {});

    // Runs a program in the host namespace to its end; its standard output, or none
    // when it failed or overran the time given.
    std::optional<QByteArray>
    runInHost(const QString &program, const QStringList &arguments,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
              int timeoutMs = 120000);

    // Exit code and standard error of the last runInHost.
    int lastExitCode() const { return _lastExitCode; }
    QByteArray lastStandardError() const { return _lastError; }

    // Runs `ip` with these arguments; false (with error()) when it fails.
    bool ip(const QStringList &arguments);

private:
    bool _startSim(const QString &ns, const QString &address, const QStringList &arguments);
    static void _deleteStale();

    QString _host;
    QString _lan;
    QString _hostLink;
    QString _lanLink;
    int _serial;
    bool _made = false;
    QString _error;
    int _lastExitCode = -1;
    QByteArray _lastError;
    std::vector<std::unique_ptr<QProcess>> _processes;
};
