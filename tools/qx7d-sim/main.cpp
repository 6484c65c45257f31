// qx7d-sim: simulated QX7D bridges for tests and demos (see --help).

#include "listener_block.h"
#include "quit_on_signal.h"
#include "sim_bridge.h"
#include "sim_http_server.h"
#include "sim_options.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

void printLine(FILE *stream, const QString &line) {
    std::fputs(qPrintable(line + u'\n'), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<SimOptions> options = SimOptions::parse(app.arguments().mid(1), &error);
    if (!options) {
        printLine(stderr, QStringLiteral("qx7d-sim: %1 (see --help)").arg(error));
        return 2;
    }
    if (options->help) {
        std::fputs(qPrintable(SimOptions::helpText()), stdout);
        return 0;
    }

    QuitOnSignal quitOnSignal;
    const int total = static_cast<int>(options->listen.size()) * options->count;
    std::vector<std::unique_ptr<SimBridge>> bridges;
    std::vector<std::unique_ptr<SimHttpServer>> servers; // after bridges: they go first
    QStringList lines;
    for (const SimListenAddress &listen : options->listen) {
        auto listeners = ListenerBlock::open(listen.address, listen.port, options->count, &error);
        if (listeners.empty()) {
            printLine(stderr, QStringLiteral("qx7d-sim: cannot listen: %1").arg(error));
            return 2;
        }
        for (auto &listener : listeners) {
            lines.append(QStringLiteral("listening ") +
                         SimListenAddress::text(listener->serverAddress(), listener->serverPort()));
            const int index = static_cast<int>(bridges.size());
            bridges.push_back(std::make_unique<SimBridge>(options->bridgeSettings(index, total)));
            servers.push_back(std::make_unique<SimHttpServer>(*bridges.back(), options->faults));
            servers.back()->serve(std::move(listener));
        }
    }
    for (const QString &line : std::as_const(lines)) {
        std::fputs(qPrintable(line + u'\n'), stdout);
    }
    printLine(stdout, QStringLiteral("ready"));
    return app.exec();
}
