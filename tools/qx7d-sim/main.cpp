// qx7d-sim: simulated QX7D bridges for tests and demos (see --help).

#include "listener_block.h"
#include "quit_on_signal.h"
#include "relay_bridge_client.h"
#include "relay_options.h"
#include "sim_bridge.h"
#include "sim_http_server.h"
#include "sim_options.h"
#include "sim_record.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Flushes after each line, since stdout is buffered when it goes to a pipe and a program waiting
// for the line would not see it.
void printLine(FILE *stream, const QString &line) {
    std::fputs(qPrintable(line + u'\n'), stream);
    std::fflush(stream);
}

} // namespace

// Each failed start-up step returns 2 before the event loop runs. The locals are destroyed in
// reverse order, so relay clients and servers go before the bridges they refer to, and the bridges
// before the record they point to.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QString error;
    QStringList arguments = app.arguments().mid(1);
    const std::optional<RelayOptions> relay = RelayOptions::take(arguments, &error);
    if (!relay) {
        printLine(stderr, QStringLiteral("qx7d-sim: %1 (see --help)").arg(error));
        return 2;
    }
    const std::optional<SimOptions> options = SimOptions::parse(arguments, &error);
    if (!options) {
        printLine(stderr, QStringLiteral("qx7d-sim: %1 (see --help)").arg(error));
        return 2;
    }
    if (options->help) {
        std::fputs(qPrintable(SimOptions::helpText() + RelayOptions::helpText()), stdout);
        return 0;
    }

    SimRecord record;
    if (!options->recordPath.isEmpty() && !record.open(options->recordPath, &error)) {
        printLine(stderr, QStringLiteral("qx7d-sim: %1").arg(error));
        return 2;
    }

    // Created before the ports are opened, so that a request to stop during start-up is kept until
    // the loop runs.
    QuitOnSignal quitOnSignal;
    // Two listen addresses with a count of 3 give 6 bridges, and the index below runs from 0 to 5
    // across both addresses.
    const int total = static_cast<int>(options->listen.size()) * options->count;
    std::vector<std::unique_ptr<SimBridge>> bridges;
    std::vector<std::unique_ptr<SimHttpServer>> servers; // after bridges: they go first
    QStringList lines;
    for (const SimListenAddress &listen : options->listen) {
        // One address that cannot be had ends the whole start. Nothing has reached stdout by then,
        // as the lines are held back in `lines`.
        auto listeners = ListenerBlock::open(listen.address, listen.port, options->count, &error);
        if (listeners.empty()) {
            printLine(stderr, QStringLiteral("qx7d-sim: cannot listen: %1").arg(error));
            return 2;
        }
        for (auto &listener : listeners) {
            const QString address =
                SimListenAddress::text(listener->serverAddress(), listener->serverPort());
            lines.append(QStringLiteral("listening ") + address);
            const int index = static_cast<int>(bridges.size());
            bridges.push_back(std::make_unique<SimBridge>(options->bridgeSettings(index, total)));
            bridges.back()->setRecord(&record, address);
            if (relay->noHttp)
                continue; // the listener closes: the port refuses connections
            // The server keeps to a bridge owned through a unique_ptr, so growth of the vector
            // does not move the bridge.
            servers.push_back(std::make_unique<SimHttpServer>(*bridges.back(), options->faults));
            servers.back()->serve(std::move(listener));
        }
    }
    // The "listening" lines are flushed together with "ready", which always comes last.
    const auto announce = [&lines] {
        for (const QString &line : std::as_const(lines)) {
            std::fputs(qPrintable(line + u'\n'), stdout);
        }
        printLine(stdout, QStringLiteral("ready"));
    };

    // With a relay, "ready" waits until every bridge has subscribed at the broker.
    std::vector<std::unique_ptr<RelayBridgeClient>> relayClients; // before the bridges go
    std::size_t unsubscribed = relay->host.isEmpty() ? 0 : bridges.size();
    for (std::size_t i = 0; !relay->host.isEmpty() && i < bridges.size(); ++i) {
        relayClients.push_back(std::make_unique<RelayBridgeClient>(
            *bridges[i], relay->host, relay->port, relay->certificatePem, relay->faults));
        // The signal comes again after a reconnection, so each connection has its own `first`
        // flag. With two bridges, one subscribing twice would otherwise take the counter from 2 to
        // 0 and announce while the other is still missing.
        QObject::connect(relayClients.back().get(), &RelayBridgeClient::subscribed, &app,
                         [&unsubscribed, &announce, first = true]() mutable {
                             if (!std::exchange(first, false))
                                 return;
                             if (--unsubscribed == 0)
                                 announce();
                         });
        relayClients.back()->start();
    }
    // No clients means nothing to wait for; otherwise the last first-time subscription announces.
    if (relayClients.empty())
        announce();
    return app.exec();
}
