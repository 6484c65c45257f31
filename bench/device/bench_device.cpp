// The device screen left open on one simulated bridge (qx7d-sim on loopback), in the
// whole application: the home screen opens it from its card, as a person does. Prints
//   - CPU time of this process as a percentage of one core over the measuring window,
//   - repaints per second in that window and which parts repaint (the front panel's own
//     paints by the lamps they cover),
//   - the requests the bridge received per minute, by command,
//   - resident memory after the given number of minutes minus after one minute,
//   - the time from a channel press to the ring confirmed by the bridge's answer, for a
//     bridge that applies the order at once.
//
//   bench_device [--seconds S] [--memory-minutes M] [--presses N]
//       S: measuring window, default 60 (it starts 2 s after the screen opened)
//       M: when to read the memory the second time, default 10; 0 or 1 skip it
//       N: channel presses timed after that, default 10, 3 s apart
//
// Drawn offscreen unless QT_QPA_PLATFORM says otherwise.

#include "bench_store.h"
#include "device/device_detail_row.h"
#include "device/device_details.h"
#include "device/device_page.h"
#include "device_page_probe.h"
#include "home/home_device_card.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "panel/device_panel.h"
#include "panel/panel_led.h"
#include "panel/panel_push_button.h"
#include "panel/panel_stat.h"
#include "panel/seg_row.h"
#include "qx7d_app.h"
#include "shell/screen_stack.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "widgets/list_row.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The monotonic clock the simulator's request record uses, in ms.
qint64 monotonicMs() {
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

// Resident set size now, in KiB.
long residentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Runs the event loop, as the application's own loop does, until the time has passed.
void runFor(qint64 ms) {
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, testing it after every event; false after
// timeoutMs.
template <typename Done> bool runUntil(Done done, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// Counts the paint events of every widget of the window by the part they draw. It
// watches each widget rather than the whole application, so that the events of
// everything else do not pass through it while the CPU time is measured.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(DevicePage *page) : _page(page) {
        const DevicePageProbe probe(page);
        _names[probe.headline()] = QStringLiteral("headline");
        _names[probe.explanation()] = QStringLiteral("explanation");
        _names[probe.legend()] = QStringLiteral("legend");
        DevicePanel *panel = probe.panel();
        _panel = panel;
        for (int i = 0; i < 8; ++i)
            _names[panel->channelButton(i)] = QStringLiteral("channel button %1").arg(i + 1);
        _names[panel->powerButton()] = QStringLiteral("power button");
        const char *units[] = {"V", "A", "W"};
        for (int i = 0; i < 3; ++i)
            _names[panel->readoutRow(i)] = QStringLiteral("readout %1").arg(units[i]);
        for (DeviceDetailRow *row : probe.details()->rows())
            _names[row] = QStringLiteral("details row %1").arg(row->label());
        _names[probe.details()->changeNetworkRow()] = QStringLiteral("details row 공유기 바꾸기");
        _names[probe.details()] = QStringLiteral("details card");

        // The lamps are drawn by the panel itself, in the areas it updates for them.
        const DevicePanelLayout &layout = panel->layoutGeometry();
        auto area = [panel](const QRectF &design) {
            return panel->toWidget(design).toAlignedRect();
        };
        for (int i = 0; i < 8; ++i)
            _panelAreas.push_back({QStringLiteral("lamp %1").arg(i + 1),
                                   area(PanelLed::paintedArea(layout.lamps[i].topLeft()))});
        _panelAreas.push_back(
            {QStringLiteral("DATA lamp"), area(PanelStat::paintedArea(layout.dataStat))});
        _panelAreas.push_back(
            {QStringLiteral("POWER lamp"), area(PanelStat::paintedArea(layout.powerStat))});
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        ++counts[_name(static_cast<QWidget *>(watched), static_cast<QPaintEvent *>(event))];
        return false;
    }

    std::map<QString, int> counts;

private:
    QString _name(QWidget *w, QPaintEvent *event) const {
        if (w == _panel)
            return _panelName(event->region());
        const auto it = _names.find(w);
        if (it != _names.end())
            return it.value();
        QString name = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty())
            name += u'#' + w->objectName();
        if (!_page->isAncestorOf(w))
            name += QStringLiteral(" (outside the device screen)");
        return name;
    }

    // The panel's own paint, named by the parts whose whole area it covers.
    QString _panelName(const QRegion &region) const {
        if ((QRegion(_panel->rect()) - region).isEmpty())
            return QStringLiteral("panel, whole");
        QStringList parts;
        for (const auto &[name, rect] : _panelAreas)
            if ((QRegion(rect) - region).isEmpty())
                parts << name;
        return QStringLiteral("panel, ") +
               (parts.isEmpty() ? QStringLiteral("other area") : parts.join(QStringLiteral(" + ")));
    }

    DevicePage *_page;
    DevicePanel *_panel = nullptr;
    QHash<const QWidget *, QString> _names;
    std::vector<std::pair<QString, QRect>> _panelAreas;
};

struct Options {
    double seconds = 60;
    double memoryMinutes = 10;
    int presses = 10;
};

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (i + 1 >= argc)
            return false;
        bool ok = false;
        const QByteArray value = argv[++i];
        if (arg == "--seconds")
            o.seconds = value.toDouble(&ok);
        else if (arg == "--memory-minutes")
            o.memoryMinutes = value.toDouble(&ok);
        else if (arg == "--presses")
            o.presses = value.toInt(&ok);
        if (!ok)
            return false;
    }
    return o.seconds > 0 && o.memoryMinutes >= 0 && o.presses >= 0;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_device [--seconds S] [--memory-minutes M] "
                             "[--presses N]\n");
        return 2;
    }
    BenchStore::setSafeEnvironment();
    QApplication app(argc, argv);
    Qx7dApp::setUp(app);

    SimRequestLog log;
    SimProcess sim;
    if (!sim.start(log.arguments() +
                   QStringList{QStringLiteral("--name"), QStringLiteral("qx7d-bench"),
                               QStringLiteral("--use"), QStringLiteral("85"),
                               QStringLiteral("--router"), QStringLiteral("Hall 2.4G")})) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    if (!BenchStore::write(appData.path(), {sim.address()}, QStringLiteral("qx7d-bench"))) {
        std::fprintf(stderr, "cannot write the registry\n");
        return 1;
    }

    Qx7dApp qx7d;
    HomePage *home = qx7d.home();
    HomePageProbe(home).batches(); // counted from here: the first batch starts after the paint
    qx7d.show();
    if (!QTest::qWaitForWindowExposed(qx7d.window()) ||
        !runUntil(
            [home] {
                return HomePageProbe(home).cards().size() == 1 && !HomePageProbe(home).polling() &&
                       HomePageProbe(home).batches() > 0;
            },
            20000)) {
        std::fprintf(stderr, "the home screen did not show the bridge\n");
        return 1;
    }
    QTest::mouseClick(HomePageProbe(home).cards().first(), Qt::LeftButton);
    auto *page = qobject_cast<DevicePage *>(qx7d.screens()->top());
    if (!page) {
        std::fprintf(stderr, "the card did not open the device screen\n");
        return 1;
    }
    QElapsedTimer sinceOpen;
    sinceOpen.start();

    // The start-up poll, its redraw and the fonts' first use are not part of the window.
    runFor(2000 - sinceOpen.elapsed());
    PaintCounter paints(page);
    QWidget *window = qx7d.window();
    const QList<QWidget *> watched = window->findChildren<QWidget *>() << window;
    for (QWidget *w : watched)
        w->installEventFilter(&paints);
    const qint64 windowStart = monotonicMs();
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuMs();
    const int redraws0 = DevicePageProbe(page).redraws();
    const qint64 polls0 = page->state().pollCount;
    runFor(qint64(options.seconds * 1000));
    const double cpu = cpuMs() - cpu0;
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    const qint64 windowEnd = monotonicMs();
    for (QWidget *w : watched)
        w->removeEventFilter(&paints);
    const int redraws = DevicePageProbe(page).redraws() - redraws0;
    const qint64 polls = page->state().pollCount - polls0;

    std::map<QString, int> requests;
    int requestCount = 0;
    if (const auto entries = log.entries()) {
        for (const SimRequestLog::Entry &e : *entries) {
            if (e.ms >= windowStart && e.ms < windowEnd) {
                ++requests[e.command];
                ++requestCount;
            }
        }
    }

    const double seconds = wallMs / 1000;
    std::printf("device screen open on one simulated bridge (loopback), platform %s, "
                "window %.1f s from 2 s after opening\n",
                qPrintable(QGuiApplication::platformName()), seconds);
    std::printf("CPU: %.1f ms in %.1f s = %.3f %% of one core\n", cpu, seconds, cpu / wallMs * 100);
    std::printf("polls: %lld (%.2f per second), screen redraws: %d\n", qlonglong(polls),
                double(polls) / seconds, redraws);
    int paintTotal = 0;
    for (const auto &[name, count] : paints.counts)
        paintTotal += count;
    std::printf("repaints: %d paint events, %.2f per second; by part:\n", paintTotal,
                paintTotal / seconds);
    std::vector<std::pair<int, QString>> byCount;
    for (const auto &[name, count] : paints.counts)
        byCount.push_back({count, name});
    std::sort(byCount.rbegin(), byCount.rend());
    for (const auto &[count, name] : byCount)
        std::printf("  %7.2f /s  %6d  %s\n", count / seconds, count, qPrintable(name));
    std::printf("requests to the bridge: %d, %.1f per minute; by command:\n", requestCount,
                requestCount / seconds * 60);
    for (const auto &[command, count] : requests)
        std::printf("  %7.1f /min %6d  %s\n", count / seconds * 60, count, qPrintable(command));
    std::fflush(stdout);

    if (options.memoryMinutes > 1) {
        runFor(60000 - sinceOpen.elapsed());
        const long first = residentKiB();
        std::printf("resident memory after 1 min: %ld KiB\n", first);
        std::fflush(stdout);
        runFor(qint64(options.memoryMinutes * 60000) - sinceOpen.elapsed());
        const long later = residentKiB();
        std::printf("resident memory after %.4g min: %ld KiB, growth %+ld KiB (%lld polls in "
                    "all)\n",
                    options.memoryMinutes, later, later - first,
                    qlonglong(page->state().pollCount));
    } else {
        std::printf("resident memory: not measured (--memory-minutes %.4g)\n",
                    options.memoryMinutes);
    }
    std::fflush(stdout);

    // A channel press, to the ring confirmed by the order's own answer: the bridge
    // applies the order at once and answers with the new mask.
    std::vector<double> toConfirmed;
    PanelPushButton *three = DevicePageProbe(page).panel()->channelButton(2);
    for (int i = 0; i < options.presses; ++i) {
        runFor(3000); // the extra polls of the previous press have ended
        const bool ringBefore = three->toggled();
        QElapsedTimer press;
        press.start();
        QTest::mouseClick(three, Qt::LeftButton, {}, three->rect().center());
        const bool ok = runUntil(
            [page, three, ringBefore] {
                return !page->state().pendingUse && page->state().lastStatus &&
                       three->toggled() != ringBefore;
            },
            10000);
        if (!ok) {
            std::fprintf(stderr, "press %d was not confirmed within 10 s\n", i + 1);
            continue;
        }
        toConfirmed.push_back(double(press.nsecsElapsed()) / 1e6);
    }
    if (!toConfirmed.empty()) {
        std::vector<double> sorted = toConfirmed;
        std::sort(sorted.begin(), sorted.end());
        std::printf("channel press to confirmed ring: %zu presses, median %.2f ms, min %.2f ms, "
                    "max %.2f ms\n",
                    sorted.size(), sorted[sorted.size() / 2], sorted.front(), sorted.back());
    }
    return 0;
}
