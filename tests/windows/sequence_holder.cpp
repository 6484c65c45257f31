// Stands in for qx7d.exe in the installer's tests, at the one moment no test can bring
// the real window to from outside under Wine: a run of the power sequence under way. It
// claims the user's registry as the application does, is wired for requests to quit as
// main() wires the application, and runs the saved sequence on. It prints "pausing"
// once the run pauses after its first bridge, "ended" when the run has ended and
// "quit" when asked to quit, and then exits: 0 when the run had ended by then, 1 when it
// was cut short. The pause (a minute, from the sequence's file) is on the clock, which
// moves on past it once a file named "go" appears in the registry folder.
#include "base/single_instance.h"
#include "clock_probe.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "quit_request.h"
#include "registry/device_store.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_host.h"
#include "sequence/sequence_run.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {

void say(const char *line) {
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QString folder = QFileInfo(DeviceStore::storeFile()).absolutePath();
    SingleInstance instance(folder);
    if (QCoro::waitFor(instance.claim()) != SingleInstance::Claim::First)
        return 2;
    auto store = std::make_shared<DeviceStore>();
    QCoro::waitFor(store->load());
    SequenceHost host(store, std::make_shared<OrderService>(std::make_shared<LogWriter>()));
    QCoro::waitFor(host.load());

    QuitRequest::keepWhileRunning(instance, &host);
    bool cutShort = false;
    QObject::connect(&instance, &SingleInstance::quitAsked, &app, [&] {
        cutShort = !host.run() || !host.run()->hasEnded();
        say("quit");
        QCoreApplication::quit();
    });

    SequenceRun *run = host.start(true);
    if (!run)
        return 2;
    QObject::connect(run, &SequenceRun::phaseChanged, &app, [run] {
        if (run->phase() == SequenceRun::Phase::Pausing && run->current() == 0)
            say("pausing");
    });
    QObject::connect(run, &SequenceRun::ended, &app, [] { say("ended"); });
    QTimer go;
    QObject::connect(&go, &QTimer::timeout, &app, [&] {
        if (QFile::exists(folder + QStringLiteral("/go"))) {
            go.stop();
            ClockProbe::advance(SequenceFile::maxPause);
        }
    });
    go.start(100);
    app.exec();
    return cutShort ? 1 : 0;
}
