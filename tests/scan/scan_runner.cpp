// Runs one LAN scan in the network namespace it was started in and prints the
// outcome as one JSON line, for the scan tests and the scan benchmark.
//
//   qx7d-scan-runner [--locals-only] [--resolvers A,B] [--resolver-port P]
//
// Output: {"found": [{"ip", "version", "name"}], "locals": [...], "probed": N,
//          "progress": [[done, total], ...], "elapsedMs": N}
// With --locals-only only localAddresses() runs: {"locals": [...]}.
//
// It refuses to run anywhere but in a namespace made by the scan tests, so that a
// slip can never scan a real network, and its resolver fallback points at loopback unless told
// otherwise.

#include "fixture_namespace.h"
#include "link/link_router.h"
#include "scan/lan_scan.h"
#include "scan/lan_scan_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

namespace {

void print(const QJsonObject &object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

QJsonObject toJson(const ScanResult &result, const QJsonArray &progress, qint64 elapsedMs) {
    QJsonArray found;
    for (const FoundDevice &device : result.found) {
        QJsonObject entry{{QStringLiteral("ip"), device.ip},
                          {QStringLiteral("version"), device.version}};
        entry.insert(QStringLiteral("name"),
                     device.name ? QJsonValue(*device.name) : QJsonValue(QJsonValue::Null));
        found.append(entry);
    }
    return QJsonObject{{QStringLiteral("found"), found},
                       {QStringLiteral("locals"), QJsonArray::fromStringList(result.locals)},
                       {QStringLiteral("probed"), result.probed},
                       {QStringLiteral("progress"), progress},
                       {QStringLiteral("elapsedMs"), elapsedMs}};
}

QCoro::Task<void> run(bool localsOnly) {
    if (localsOnly) {
        const QStringList locals = co_await localAddresses();
        print(QJsonObject{{QStringLiteral("locals"), QJsonArray::fromStringList(locals)}});
    } else {
        QJsonArray progress;
        QElapsedTimer clock;
        clock.start();
        const ScanResult result =
            co_await findDevices(LinkRouter::make(), [&progress](int done, int total) {
                progress.append(QJsonArray{done, total});
            });
        print(toJson(result, progress, clock.elapsed()));
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption localsOnly(QStringLiteral("locals-only"));
    const QCommandLineOption resolvers(QStringLiteral("resolvers"), {}, QStringLiteral("A,B"));
    const QCommandLineOption resolverPort(QStringLiteral("resolver-port"), {},
                                          QStringLiteral("PORT"));
    parser.addOptions({localsOnly, resolvers, resolverPort});
    parser.process(app);

    if (!insideFixtureNamespace()) {
        std::fputs("qx7d-scan-runner: refusing to scan outside a test network namespace\n", stderr);
        return 3;
    }

    LanScanSettings &settings = LanScanSettings::current();
    settings.resolvers = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
    if (parser.isSet(resolvers))
        settings.resolvers = parser.value(resolvers).split(u',', Qt::SkipEmptyParts);
    if (parser.isSet(resolverPort))
        settings.resolverPort = quint16(parser.value(resolverPort).toUInt());

    QTimer::singleShot(0, &app, [&] { run(parser.isSet(localsOnly)); });
    return app.exec();
}
