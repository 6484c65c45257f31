#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Starts qx7d-sim as a child process for one test and stops it again.
//
//   SimProcess sim;
//   QVERIFY(sim.start({"--power", "on"}));       // listens on 127.0.0.1, a free port
//   Qx7d link = router->link(sim.address());    // "127.0.0.1:PORT"
//
// start() passes "--listen 127.0.0.1:0" unless the arguments carry their own
// --listen, waits until the simulator has printed its "ready" line, and records
// the address of every bridge it serves (one per --count).
class SimProcess {
public:
    SimProcess();
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool start(const QStringList &arguments = {}, int readyTimeoutMs = 30000);
    void stop();

    QString address(int index = 0) const; // "127.0.0.1:PORT"
    quint16 port(int index = 0) const;
    QStringList addresses() const { return _addresses; }
    QProcess &process() { return *_process; }

    static QString executable();

private:
    void _drainOutput();

    std::unique_ptr<QProcess> _process;
    QStringList _addresses;
};
