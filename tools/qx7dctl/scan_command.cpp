// qx7dctl scan: one LAN scan of the computer's /24 networks, as the application runs it.

#include "console.h"
#include "ctl_command.h"
#include "ctl_not_written.h"
#include "registry/device_store.h"
#include "scan/lan_scan.h"
#include "visible_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

namespace {

// Probes done of candidates, redrawn in place after every batch.
void drawProgress(int done, int total) {
    constexpr int width = 30;
    const int filled = total > 0 ? done * width / total : 0;
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(width - filled, '-');
    std::fprintf(stderr, "\r[%s] %d/%d", bar.constData(), done, total);
    if (done == total)
        std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

QJsonObject toJson(const ScanResult &result) {
    QJsonArray found;
    for (const FoundDevice &device : result.found) {
        found.append(
            QJsonObject{{QStringLiteral("ip"), device.ip},
                        {QStringLiteral("version"), device.version},
                        {QStringLiteral("name"),
                         device.name ? QJsonValue(*device.name) : QJsonValue(QJsonValue::Null)}});
    }
    return QJsonObject{{QStringLiteral("found"), found},
                       {QStringLiteral("locals"), QJsonArray::fromStringList(result.locals)},
                       {QStringLiteral("probed"), result.probed}};
}

// Registers the found bridges one after another, in the order of the list. False,
// after saying so, when the registry could not be saved.
QCoro::Task<bool> addAll(QList<FoundDevice> found) {
    DeviceStore store;
    co_await store.load();
    for (const FoundDevice &device : found)
        co_await store.addOrUpdate(device.ip, device.name.value_or(QString()), device.version);
    if (!store.hasUnsavedChanges())
        co_return true;
    ctlNotWritten(store);
    co_return false;
}

QCoro::Task<int> scan(CtlContext c) {
    ScanProgress progress;
    if (CtlConsole::terminalControls())
        progress = drawProgress;
    const ScanResult result = co_await findDevices(progress);

    bool saved = true;
    if (c.flags.contains(QStringLiteral("--add")))
        saved = co_await addAll(result.found);

    if (c.json()) {
        ctlJson(toJson(result));
    } else if (result.found.isEmpty()) {
        ctlOut(result.summary()); // the reasons the application gives
    } else {
        for (const FoundDevice &device : result.found)
            ctlOut(QStringList{visibleText(device.ip), visibleText(device.version),
                               visibleText(device.name.value_or(QStringLiteral("-")))}
                       .join(u'\t'));
    }
    co_return result.found.isEmpty() || !saved ? CtlNoAnswer : CtlOk;
}

const CtlRegistrar scanCommand(CtlCommand{
    QStringLiteral("scan"),
    QStringLiteral("scan [--add]"),
    {QStringLiteral("--add")},
    0,
    0,
    scan,
    {},
    QStringLiteral("Finds the bridges on this computer's /24 networks, one per line:\n"
                   "address, version, name. --add saves them.")});

} // namespace
