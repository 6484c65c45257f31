// A writer of the energy record for the tests that need one in a process of its own:
// bridges at a steady 460 W, polled every 2 s on a clock of its own, each minute of it
// written in one transaction, as fast as it goes. It prints a line after each step:
//
//   written N        the Nth minute has been committed
//   failed N         the write of the Nth minute failed (its minutes are held)
//   trouble T        the record's trouble changed (0 none, 1 full, 2 unwritable, ...)
//   kept PATH        a damaged file was kept aside
//   total J expected E   at the end: the joules the file holds, and those integrated
//
//   energy_writer PATH BRIDGES MINUTES [BALLAST]
//
// MINUTES 0 goes on until killed. With BALLAST, after the second minute the disk is
// filled with that file; three minutes after the record finds it full, the file goes.

#include "clock_probe.h"
#include "energy/energy_database.h"
#include "energy/energy_record.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimeZone>
#include <cstdio>

namespace {

void say(const QByteArray &line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Writes the file until the disk takes no more.
void fill(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(64 * 1024, 'x');
    while (file.write(block) == block.size() && file.flush()) {
    }
    // What a block would not take, byte by byte.
    while (file.write("x", 1) == 1 && file.flush()) {
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString path = args.at(1);
    const int bridges = args.at(2).toInt();
    const qint64 minutes = args.at(3).toLongLong();
    const QString ballast = args.value(4);

    ClockProbe::hold();
    // Twenty days back: every reader's default thirty days hold what is written.
    ClockProbe::setWall(QDateTime::currentDateTime().addDays(-20));
    EnergyRecord record(path,
                        EnergyRecordTimes{std::chrono::milliseconds(2000), std::chrono::hours(24)});
    QObject::connect(&record, &EnergyRecord::troubleChanged,
                     [](EnergyRecord::Trouble t) { say("trouble " + QByteArray::number(int(t))); });
    QObject::connect(&record, &EnergyRecord::keptAside,
                     [](const QString &kept) { say("kept " + kept.toUtf8()); });
    QCoreApplication::processEvents();

    DeviceStatus status;
    status.volts = 230;
    status.centiAmps = 200;
    QList<BridgeRef> refs;
    for (int b = 0; b < bridges; ++b)
        refs.append({QStringLiteral("127.0.0.%1").arg(b + 1), QStringLiteral("QX7D-%1").arg(b)});
    auto poll = [&] {
        for (const BridgeRef &ref : std::as_const(refs))
            record.take(ref, ref.name, {Clock::now(), Clock::wallNow(), status});
    };
    poll(); // where every bridge's line starts
    double integrated = 0;
    qint64 fullSince = -1;
    for (qint64 m = 1; minutes == 0 || m <= minutes; ++m) {
        for (int p = 0; p < 30; ++p) {
            ClockProbe::advance(std::chrono::seconds(2));
            poll();
        }
        integrated += 30 * 920.0 * bridges;
        const bool written = record.write();
        say((written ? "written " : "failed ") + QByteArray::number(m));
        if (!ballast.isEmpty() && m == 2)
            fill(ballast);
        if (record.trouble() == EnergyRecord::Trouble::Full && fullSince < 0)
            fullSince = m;
        if (fullSince >= 0 && m == fullSince + 3)
            QFile::remove(ballast);
    }
    record.write();
    EnergyDatabase read(path, EnergyDatabase::Mode::Read);
    double total = 0;
    if (read.open()) {
        const QDateTime now = Clock::wallNow();
        for (const EnergyRow &row :
             read.rows(EnergyBy::Day, now.addDays(-2), now.addDays(2), now.timeZone()))
            total += row.kwh * 3.6e6;
    }
    say("total " + QByteArray::number(total, 'f', 3) + " expected " +
        QByteArray::number(integrated, 'f', 3));
    return 0;
}
