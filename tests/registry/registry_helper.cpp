// A second process on the registry for the tests, working through the same store
// and lock as the application and qx7dctl.
//
//   registry_helper add PREFIX COUNT   prints "ready", waits for a line on standard
//                                      input, then adds COUNT bridges named
//                                      PREFIX-0 ... one after another; prints the
//                                      milliseconds it took. Exit 1 when a save failed.
//   registry_helper hold               takes the registry lock, prints "held" and
//                                      keeps it until a line arrives on standard
//                                      input (then prints "released") or it is killed.
//   registry_helper read FILE          opens FILE for reading as qx7dctl does, reads
//                                      it, prints "reading" and keeps it open until a
//                                      line arrives (then prints "closed").
#include "registry/device_store.h"
#include "registry/registry_lock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const char *line) {
    std::puts(line);
    std::fflush(stdout);
}

void waitForLine() {
    std::string line;
    std::getline(std::cin, line);
}

int add(const QString &prefix, int count) {
    DeviceStore store;
    QCoro::waitFor(store.load());
    bool failed = false;
    QObject::connect(&store, &DeviceStore::saveFailed, [&] { failed = true; });
    say("ready");
    waitForLine();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const QString ip = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        const QString name = prefix + u'-' + QString::number(i);
        QCoro::waitFor(store.addOrUpdate(ip, name, QStringLiteral("1.0")));
    }
    std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    return failed || store.hasUnsavedChanges() ? 1 : 0;
}

int hold() {
    RegistryLock lock(DeviceStore::storeFile());
    if (!QCoro::waitFor(lock.acquire()))
        return 1;
    say("held");
    waitForLine();
    lock.release();
    say("released");
    return 0;
}

int read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    file.readAll();
    say("reading");
    waitForLine();
    file.close();
    say("closed");
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == u"add")
        return add(args[1], args[2].toInt());
    if (args.size() == 1 && args[0] == u"hold")
        return hold();
    if (args.size() == 2 && args[0] == u"read")
        return read(args[1]);
    std::fputs("usage: registry_helper add PREFIX COUNT | hold | read FILE\n", stderr);
    return 2;
}
