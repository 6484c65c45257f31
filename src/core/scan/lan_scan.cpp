#include "scan/lan_scan.h"

#include "base/diagnostics.h"
#include "link/link_router.h"
#include "scan/lan_scan_settings.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Texts in insertion order, without duplicates.
class OrderedSet {
public:
    void add(const QString &text) {
        if (!_seen.contains(text)) {
            _seen.insert(text);
            _list.append(text);
        }
    }
    void remove(const QString &text) {
        if (_seen.remove(text))
            _list.removeOne(text);
    }
    bool isEmpty() const { return _list.isEmpty(); }
    const QStringList &list() const { return _list; }

private:
    QSet<QString> _seen;
    QStringList _list;
};

bool usable(const QHostAddress &address) {
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
           !address.isLinkLocal();
}

void reportEnumerationFailure(const QString &error) {
    writeDiagnosticLine(QStringLiteral("qx7d: NetworkInterface.list failed: ") + error);
}

// Waits until the socket is connected (true) or has given up (false), at most
// `bound`. Unlike a plain wait for the connection, a refusal ends the wait at once.
QCoro::Task<bool> connected(QTcpSocket *socket, std::chrono::milliseconds bound) {
    QDeadlineTimer deadline(bound, Qt::PreciseTimer);
    while (socket->state() != QAbstractSocket::ConnectedState) {
        if (socket->state() == QAbstractSocket::UnconnectedState || deadline.hasExpired())
            co_return false;
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        co_await qCoro(socket, &QAbstractSocket::stateChanged, left);
    }
    co_return true;
}

// The computer's end of a connection to a resolver, or none. Nothing is sent.
QCoro::Task<std::optional<QString>> outwardAddress(QString resolver, quint16 port,
                                                   std::chrono::milliseconds bound) {
    const QHostAddress address(resolver);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        co_return std::nullopt;
    QTcpSocket socket;
    socket.connectToHost(address, port);
    const bool ok = co_await connected(&socket, bound);
    const QHostAddress local = socket.localAddress();
    socket.abort();
    if (!ok || local.protocol() != QAbstractSocket::IPv4Protocol)
        co_return std::nullopt;
    co_return local.toString();
}

struct Batch {
    QList<FoundDevice> found;
    int finished = 0;
};

QCoro::Task<void> probe(Qx7d link, std::shared_ptr<Batch> batch) {
    const QString ip = link.ip;
    const std::optional<QString> version = co_await link.version(scanProbeConnect);
    if (version) {
        std::optional<QString> name = co_await link.name();
        batch->found.append(FoundDevice{ip, *version, std::move(name)});
    }
    ++batch->finished;
}

} // namespace

QCoro::Task<QStringList> localAddresses() {
    const LanScanSettings settings = LanScanSettings::current();
    OrderedSet addresses;

    if (settings.loopbackLocals) {
        for (const QString &text : *settings.loopbackLocals) {
            const QHostAddress address(text.trimmed());
            if (address.protocol() == QAbstractSocket::IPv4Protocol && address.isLoopback())
                addresses.add(address.toString());
        }
        co_return addresses.list();
    }

    const InterfaceListing listing = settings.listInterfaces();
    for (const QHostAddress &address : listing.addresses) {
        if (usable(address))
            addresses.add(address.toString());
    }
    if (listing.error)
        reportEnumerationFailure(*listing.error);

    if (addresses.isEmpty()) {
        for (const QString &resolver : settings.resolvers) {
            const auto local =
                co_await outwardAddress(resolver, settings.resolverPort, settings.resolverConnect);
            if (local) {
                addresses.add(*local);
                break;
            }
        }
    }
    co_return addresses.list();
}

QStringList scanCandidates(const QStringList &locals, quint16 port) {
    OrderedSet candidates;
    for (const QString &local : locals) {
        const QStringList parts = local.split(u'.');
        if (parts.size() != 4)
            continue;
        const QString network = parts[0] + u'.' + parts[1] + u'.' + parts[2] + u'.';
        for (int i = 1; i <= 254; ++i)
            candidates.add(network + QString::number(i));
    }
    for (const QString &local : locals)
        candidates.remove(local);
    QStringList list = candidates.list();
    if (port != 80) {
        const QString suffix = u':' + QString::number(port);
        for (QString &candidate : list)
            candidate += suffix;
    }
    return list;
}

QCoro::Task<ScanResult> findDevices(std::shared_ptr<LinkRouter> router, ScanProgress onProgress) {
    const quint16 port = LanScanSettings::current().probePort;
    ScanResult result;
    result.locals = co_await localAddresses();
    const QStringList candidates = scanCandidates(result.locals, port);
    const int total = int(candidates.size());

    auto batch = std::make_shared<Batch>();
    for (int start = 0; start < total; start += scanBatchSize) {
        const int end = std::min(start + scanBatchSize, total);
        std::vector<QCoro::Task<void>> probes;
        probes.reserve(std::size_t(end - start));
        for (int i = start; i < end; ++i)
            probes.push_back(probe(router->link(candidates[i]), batch));
        // The probes already run side by side; this only waits for the slowest.
        for (auto &running : probes)
            co_await running;
        if (onProgress)
            onProgress(batch->finished, total);
    }

    result.found = batch->found;
    std::sort(result.found.begin(), result.found.end(),
              [](const FoundDevice &a, const FoundDevice &b) { return a.ip < b.ip; });
    result.probed = total;
    co_return result;
}
