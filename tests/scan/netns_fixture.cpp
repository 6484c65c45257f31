/*
 * Builds two named network namespaces with the `ip` tool, joins them by a veth pair and runs
 * programs inside them. The constructor only works out names; create() has to succeed before
 * addresses are added or programs are started, because these refer to the namespaces and links it
 * makes. Setup commands pass through runIp(), which leaves the reason for a failure in _error.
 * Simulators stay in _processes until the destructor kills them and then deletes the namespaces.
 */
#include "netns_fixture.h"

#include "fixture_namespace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Names carry the process id, so that a later run can tell which namespaces a dead
// run left behind, and a serial, so that one run can hold several fixtures.
const QString &prefix = fixtureNamespacePrefix;
std::atomic<int> nextSerial{0};

// The caller owns the result. The modifier runs in the child between fork and exec, and the death
// signal stays set across exec, so it also covers the program that `ip netns exec` turns into.
QProcess *newProcess() {
    auto *process = new QProcess;
    // The child dies with the test, whatever way the test ends.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    return process;
}

// True only when `ip` ends normally within 15 seconds with exit code 0. Pass a null error for
// cleanup whose failure does not matter.
bool runIp(const QStringList &arguments, QString *error) {
    std::unique_ptr<QProcess> process(newProcess());
    process->start(QStringLiteral("ip"), arguments);
    if (!process->waitForFinished(15000) || process->exitStatus() != QProcess::NormalExit ||
        process->exitCode() != 0) {
        if (error) {
            *error = QStringLiteral("ip %1: %2")
                         .arg(arguments.join(u' '),
                              QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
        }
        return false;
    }
    return true;
}

} // namespace

NetnsFixture::NetnsFixture() : _serial(nextSerial++) {
    const QString id = QString::number(QCoreApplication::applicationPid());
    _host = prefix + id + u'h' + QString::number(_serial);
    _lan = prefix + id + u'l' + QString::number(_serial);
    // Interface names hold at most 15 characters.
    const QString shortId = QString::number(QCoreApplication::applicationPid() % 1000000);
    // Process id 4123456 with serial 0 gives 123456 and so q123456h0 and q123456l0. The fixed part
    // takes at most 8 characters, which leaves 7 for the serial.
    _hostLink = QStringLiteral("q%1h%2").arg(shortId).arg(_serial);
    _lanLink = QStringLiteral("q%1l%2").arg(shortId).arg(_serial);
}

NetnsFixture::~NetnsFixture() {
    // Processes go first, because a namespace whose name is deleted lives on as long as a process
    // still runs in it.
    for (auto &process : _processes) {
        process->kill();
        process->waitForFinished(5000);
    }
    _processes.clear();
    // Also set when create() failed part-way, so either name may be missing by now; the null error
    // lets such a deletion fail quietly.
    if (_made) {
        // Deleting a namespace takes its veth end with it, and the peer end follows.
        runIp({QStringLiteral("netns"), QStringLiteral("del"), _host}, nullptr);
        runIp({QStringLiteral("netns"), QStringLiteral("del"), _lan}, nullptr);
    }
}

QString NetnsFixture::unavailableReason() {
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root (run the scan tests as root)");
    QProcess probe;
    probe.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    // False from waitForFinished() covers an `ip` that cannot be started as well as one that
    // hangs.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return QStringLiteral("the `ip` tool (iproute2) with netns support is not available");
    return {};
}

void NetnsFixture::_deleteStale() {
    QProcess list;
    list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    if (!list.waitForFinished(10000))
        return;
    // Repeats the text of fixtureNamespacePrefix, so the two have to change together. In
    // qx7s4321h0 it captures the process id 4321.
    static const QRegularExpression ours(QStringLiteral("^qx7s(\\d+)[hl]\\d+$"));
    const QStringList lines = QString::fromLocal8Bit(list.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        // A listed line may carry an id after the name, as in "name (id: 0)", so only the first
        // word is used.
        const QString name = line.section(u' ', 0, 0);
        const auto match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const pid_t owner = pid_t(match.captured(1).toLongLong());
        // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH proves that
        // the owner is gone; namespaces of this run and of other live runs are kept.
        if (::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        runIp({QStringLiteral("netns"), QStringLiteral("del"), name}, nullptr);
    }
}

bool NetnsFixture::create() {
    _deleteStale();
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), _host}))
        return false;
    // Set as soon as the first namespace exists, so the destructor cleans up after a failure in
    // any later step.
    _made = true;
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), _lan})) {
        // Runs without an error target, so error() still tells why adding the second namespace
        // failed.
        runIp({QStringLiteral("netns"), QStringLiteral("del"), _host}, nullptr);
        return false;
    }
    const QString l = QStringLiteral("link");
    const QString up = QStringLiteral("up");
    const QString set = QStringLiteral("set");
    const QString dev = QStringLiteral("dev");
    const QString lo = QStringLiteral("lo");
    return ip({l, QStringLiteral("add"), _hostLink, QStringLiteral("netns"), _host,
               QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
               QStringLiteral("name"), _lanLink, QStringLiteral("netns"), _lan}) &&
           ip({QStringLiteral("-n"), _host, l, set, dev, lo, up}) &&
           ip({QStringLiteral("-n"), _lan, l, set, dev, lo, up}) &&
           ip({QStringLiteral("-n"), _host, l, set, dev, _hostLink, up}) &&
           ip({QStringLiteral("-n"), _lan, l, set, dev, _lanLink, up});
}

QString NetnsFixture::network(int index) const {
    // Serial 16 with index 1 gives 60 + 1 = 61 and 16 % 200 + 1 = 17, so "10.61.17". The third
    // part stays within 1 to 200.
    return QStringLiteral("10.%1.%2").arg(60 + index).arg(_serial % 200 + 1);
}

bool NetnsFixture::addHostAddress(const QString &cidr) {
    return ip({QStringLiteral("-n"), _host, QStringLiteral("addr"), QStringLiteral("add"), cidr,
               QStringLiteral("dev"), _hostLink});
}

bool NetnsFixture::addLanAddress(const QString &cidr) {
    return ip({QStringLiteral("-n"), _lan, QStringLiteral("addr"), QStringLiteral("add"), cidr,
               QStringLiteral("dev"), _lanLink});
}

bool NetnsFixture::ip(const QStringList &arguments) {
    return runIp(arguments, &_error);
}

bool NetnsFixture::startSim(const QString &address, const QStringList &arguments) {
    return _startSim(_lan, address, arguments);
}

bool NetnsFixture::startSimInHost(const QString &address, const QStringList &arguments) {
    return _startSim(_host, address, arguments);
}

// Returns only after the simulator has printed a line "ready", so a caller can connect at once.
// The address must already exist in that namespace.
bool NetnsFixture::_startSim(const QString &ns, const QString &address,
                             const QStringList &arguments) {
    const QString sim = QStringLiteral(QX7D_SIM_PATH);
    if (sim.isEmpty()) {
        _error = QStringLiteral("qx7d-sim was not built");
        return false;
    }
    std::unique_ptr<QProcess> process(newProcess());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QStringLiteral("ip"),
                   QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, sim,
                               QStringLiteral("--listen"), address} +
                       arguments);
    QByteArray output;
    const QDeadlineTimer deadline(10000);
    // Output is collected across reads, since one read may end in the middle of a line. "ready"
    // counts only as a whole line: a line such as "not ready" does not end the wait.
    while (!output.startsWith("ready\n") && !output.contains("\nready\n")) {
        if (process->state() == QProcess::NotRunning || deadline.hasExpired() ||
            !process->waitForReadyRead(int(deadline.remainingTime()))) {
            _error = QStringLiteral("qx7d-sim on %1 in %2 did not start: %3 %4")
                         .arg(address, ns, QString::fromLocal8Bit(output),
                              QString::fromLocal8Bit(process->readAllStandardError()));
            process->kill();
            process->waitForFinished(5000);
            return false;
        }
        output += process->readAllStandardOutput();
    }
    // Keeps the simulator running past this call; a unique_ptr that still held it would kill it on
    // return.
    _processes.push_back(std::move(process));
    return true;
}

// A non-zero exit code still yields the output, and the caller judges it through lastExitCode().
// Without a result, the exit code and standard error of the run before remain in place.
std::optional<QByteArray> NetnsFixture::runInHost(const QString &program,
                                                  const QStringList &arguments,
                                                  const QProcessEnvironment &environment,
                                                  int timeoutMs) {
    std::unique_ptr<QProcess> process(newProcess());
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral("ip"),
                   QStringList{QStringLiteral("netns"), QStringLiteral("exec"), _host, program} +
                       arguments);
    if (!process->waitForFinished(timeoutMs) || process->exitStatus() != QProcess::NormalExit) {
        _error = QStringLiteral("%1 did not finish in the host namespace").arg(program);
        process->kill();
        process->waitForFinished(5000);
        return std::nullopt;
    }
    _lastExitCode = process->exitCode();
    _lastError = process->readAllStandardError();
    return process->readAllStandardOutput();
}
