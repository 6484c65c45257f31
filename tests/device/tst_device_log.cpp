#include "clock_probe.h"
#include "device/power_chart.h"
#include "device_fixture.h"
#include "home/home_page.h"
#include "log_filler.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "screenshot_file.h"
#include "style/theme.h"

#include "shell/snackbar.h"
#include <QTest>
#include <algorithm>

// The device screen's orders in the operations log, each with the screen's verdict,
// and its power chart, against simulated bridges.
class TestDeviceLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }
    void init() { f = std::make_unique<DeviceFixture>(); }
    void cleanup() { f.reset(); }

    void orders_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<bool>("channel"); // channel 3, else the power button
        QTest::addColumn<int>("waitSeconds");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("channel taken")
            << QStringList{"--power", "on", "--use", "01"} << true << 0 << "3번 채널 켜기"
            << "확인됨";
        QTest::newRow("channel ignored by the equipment")
            << QStringList{"--power", "on", "--use", "01", "--ignore-use"} << true << 5
            << "3번 채널 켜기"
            << "확인 안 됨";
        QTest::newRow("channel order unanswered")
            << QStringList{"--power", "on", "--use", "01", "--status-504", "SWf*", "--ignore-use"}
            << true << 5 << "3번 채널 켜기"
            << "응답 없음";
        QTest::newRow("power on taken")
            << QStringList{"--power", "off", "--power-delay", "0"} << false << 0 << "전원 켜기"
            << "확인됨";
        // The bridge goes away after the screen opened: nothing answers any more.
        QTest::newRow("power order unanswered")
            << QStringList{"--power", "off", "stop"} << false << 7 << "전원 켜기"
            << "응답 없음";
    }
    void orders() {
        QFETCH(QStringList, simArguments);
        QFETCH(bool, channel);
        QFETCH(int, waitSeconds);
        QFETCH(QString, order);
        QFETCH(QString, outcome);
        const bool stop = simArguments.removeAll(QStringLiteral("stop")) > 0;
        QVERIFY(f->startSim(simArguments));
        DevicePage *page = f->open(f->save(f->address));
        if (stop)
            f->sim.stop();
        const OperationLog log;

        if (channel)
            page->toggleChannel(2);
        else
            page->power(true);
        // The order is written before it is sent; its own exchange ends (an answer, or
        // none) before the limit is let pass.
        QTRY_COMPARE(log.read().size(), 1);
        const std::shared_ptr<PlacedOrder> placed =
            channel ? f->probe().useOrder() : f->probe().powerOrder();
        QVERIFY(placed);
        QCoro::waitFor(placed->answer());
        ClockProbe::advance(std::chrono::seconds(waitSeconds));
        f->tick();
        QTRY_VERIFY(log.read().first().outcome);

        const Operation op = log.read().first();
        QCOMPARE(OperationText::order(op), order);
        QCOMPARE(OperationText::outcome(op), outcome);
        QCOMPARE(op.order.address, f->address);
        QCOMPARE(op.order.name, QStringLiteral("qx7d-hall"));
        QCOMPARE(op.order.title, QStringLiteral("qx7d-hall"));
        QCOMPARE(op.order.source, OperationOrder::Source::Screen);
        QVERIFY(!op.order.relay);
        if (channel) {
            QCOMPARE(op.order.maskBefore, 0x01);
            QCOMPARE(op.order.maskAfter, 0x05);
        }
        if (op.outcome->kind == OperationOutcome::Kind::Confirmed) {
            QCOMPARE(op.outcome->volts, std::optional<qint64>(230));
            QCOMPARE(op.watts(), std::optional<qint64>(345));
        }
        // Nothing more is written for it later.
        f->tick();
        QCOMPARE(log.read().size(), 1);
    }

    // The operations log cannot be written: its name is taken by a folder. (A full log
    // whose older file cannot be replaced takes the line itself.) The application says so
    // once, as a
    // transient message, however many orders fail after it; once an order has been
    // written again, a new failure is told again.
    void logNotWrittenIsToldOnce_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("the log is a folder") << false;
    }
    void logNotWrittenIsToldOnce() {
        QFETCH(bool, full);
        const QString told = QStringLiteral("작업 기록을 저장하지 못했습니다.");
        QVERIFY(f->startSim({"--power", "on", "--use", "01"}));
        f->save(f->address);
        const OperationLog log;
        if (full) {
            // Filled to the last byte: the next line goes to a new file.
            QVERIFY(fillLog(log, OperationLog::defaultMaxBytes) > 0);
            QFile file(log.path());
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(OperationLog::defaultMaxBytes - file.size() - 1, ' ') + '\n');
        }
        const QString blocked = full ? log.olderPath() : log.path();
        QVERIFY(QDir().mkpath(blocked));
        const qsizetype written = log.read().size();

        Qx7dApp app;
        app.show();
        QTRY_VERIFY(app.home()->state().loaded);
        // Opened as a card opens it, with the application's orders and log.
        app.home()->openDevice(app.store()->devices().first());
        DevicePage *page = nullptr;
        QTRY_VERIFY((page = qobject_cast<DevicePage *>(app.screens()->top())));
        QTRY_VERIFY(!DevicePageProbe(page).busy());
        const auto ordersSent = [this] {
            return f->log.commands().filter(QStringLiteral("SWf")).size();
        };

        page->toggleChannel(2);
        QTRY_COMPARE_WITH_TIMEOUT(page->snackbar()->text(), told, 20000);
        QTRY_VERIFY(!DevicePageProbe(page).busy());
        // More orders fail: nothing more is said.
        for (int i = 0; i < 2; ++i) {
            page->showMessage(QStringLiteral("-"), 60000);
            const qsizetype sent = ordersSent();
            page->toggleChannel(2);
            QTRY_VERIFY(ordersSent() > sent);
            QTest::qWait(1500); // its answer, its verdict and their lines
            QCOMPARE(page->snackbar()->text(), QStringLiteral("-"));
        }
        QCOMPARE(log.read().size(), written);

        // The folder goes: every order kept meanwhile is written, each with its outcome,
        // silently.
        QVERIFY(QDir(blocked).removeRecursively());
        page->toggleChannel(2);
        QTRY_COMPARE_WITH_TIMEOUT(log.read().size(), written + 4, 20000);
        const auto keptHaveOutcomes = [&] {
            const QList<Operation> ops = log.read();
            return std::all_of(ops.cbegin() + written, ops.cend(),
                               [](const Operation &op) { return op.outcome.has_value(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(keptHaveOutcomes(), 20000);
        QCOMPARE(page->snackbar()->text(), QStringLiteral("-"));
        // It fails again: told again.
        QVERIFY(QFile::remove(log.path()));
        QVERIFY(QDir().mkpath(log.path()));
        page->toggleChannel(2);
        QTRY_COMPARE_WITH_TIMEOUT(page->snackbar()->text(), told, 20000);
    }

    // Channel 3 pressed twice before a status: two orders, both settled by the status
    // that ends the pending mask.
    void pressedTwice() {
        QVERIFY(f->startSim({"--power", "on", "--use", "01"}));
        DevicePage *page = f->open(f->save(f->address));
        page->toggleChannel(2);
        page->toggleChannel(2);
        const OperationLog log;
        QTRY_COMPARE(log.read().size(), 2);
        f->tick();
        QTRY_VERIFY(log.read().at(0).outcome && log.read().at(1).outcome);
        // Both went out at once, each on its own connection: which of the two the log
        // holds first depends on which answer came first.
        QStringList orders;
        QString offOutcome;
        for (const Operation &op : log.read()) {
            orders.append(OperationText::order(op));
            if (OperationText::order(op) == QStringLiteral("3번 채널 끄기"))
                offOutcome = OperationText::outcome(op);
        }
        orders.sort();
        QCOMPARE(orders,
                 (QStringList{QStringLiteral("3번 채널 끄기"), QStringLiteral("3번 채널 켜기")}));
        QCOMPARE(offOutcome, QStringLiteral("확인됨"));
    }

    // An order whose answer comes after the screen has closed is still written.
    void screenClosedBeforeTheAnswer() {
        QVERIFY(f->startSim({"--power", "on", "--use", "01", "--head-delay", "300"}));
        DevicePage *page = f->open(f->save(f->address));
        page->toggleChannel(2);
        f->stack->close(page);
        QTRY_VERIFY(!f->page);
        const OperationLog log;
        QTRY_COMPARE_WITH_TIMEOUT(log.read().size(), 1, 5000);
        QVERIFY(!log.read().first().outcome); // nobody was left to judge it
    }

    // One point per poll; a poll without a status is a gap, not zero.
    void chartFollowsThePolls() {
        QVERIFY(f->startSim({"--power", "on", "--volts", "220", "--centi-amps", "200"}));
        DevicePage *page = f->open(f->save(f->address));
        const PowerChart *chart = DevicePageProbe(page).chart();
        QCOMPARE(chart->series().points().size(), 1);
        QCOMPARE(chart->series().current(), std::optional<qint64>(440));
        f->sim.stop();
        ClockProbe::advance(1s);
        f->tick();
        QCOMPARE(chart->series().points().size(), 2);
        QCOMPARE(chart->series().points().last().watts, std::nullopt);
        QCOMPARE(chart->series().maximum(), std::optional<qint64>(440));
        QCOMPARE(chart->series().minimum(), std::optional<qint64>(440));
        QVERIFY(chart->findChild<QWidget *>(QStringLiteral("powerPlot"))
                    ->accessibleName()
                    .startsWith(QStringLiteral("최근 10분 전력: 지금 없음, 최저 440 W")));
    }

    // Each line in a place of its own, the watts above the volts, with the values at
    // the top and bottom of each scale and the time marks, as drawn and as read out.
    void chartDrawsBothLines_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QString>("scales");
        QTest::newRow("230 V, 345 W")
            << QStringList{"--volts", "230", "--centi-amps", "150"}
            << QStringLiteral("전력 0 W~400 W, 전압 225 V~235 V, \u221210분 · \u22125분 · 지금");
        QTest::newRow("110 V, 55 W")
            << QStringList{"--volts", "110", "--centi-amps", "50"}
            << QStringLiteral("전력 0 W~60 W, 전압 105 V~115 V, \u221210분 · \u22125분 · 지금");
    }

    void chartDrawsBothLines() {
        QFETCH(QStringList, simArguments);
        QFETCH(QString, scales);
        QVERIFY(f->startSim(QStringList{"--power", "on"} + simArguments));
        f->window->resize(440, 1400);
        f->stack->resize(f->window->size());
        DevicePage *page = f->open(f->save(f->address));
        for (int i = 0; i < 60; ++i) {
            ClockProbe::advance(2s);
            f->tick();
        }
        PowerChart *chart = DevicePageProbe(page).chart();
        QWidget *plot = chart->findChild<QWidget *>(QStringLiteral("powerPlot"));
        QCOMPARE(plot->accessibleDescription(), scales);

        // The lines' own colours: the watts' blue, the volts' fainter grey, brighter than
        // the card and the scales' lines. Looked for where the two minutes polled are
        // drawn, right of the scales' values and above the time marks.
        const QImage picture = chart->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const int marks = QFontMetrics(Theme::font(11)).height();
        const QRect area(plot->mapTo(chart, QPoint(plot->width() * 3 / 5, 0)),
                         QSize(plot->width() * 2 / 5, plot->height() - marks));
        const auto wattsColour = [](const QColor &c) {
            return c.blue() - c.red() > 50 && c.blue() > 150;
        };
        const auto voltsColour = [](const QColor &c) {
            return qAbs(c.blue() - c.red()) < 30 && c.blue() > 0x70;
        };
        QList<int> wattsRows, voltsRows;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            int wattsPixels = 0, voltsPixels = 0;
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = picture.pixelColor(int(x * ratio), int(y * ratio));
                wattsPixels += wattsColour(c);
                voltsPixels += voltsColour(c);
            }
            // A steady reading: a level line across the two minutes polled.
            if (wattsPixels > area.width() / 4)
                wattsRows.append(y);
            if (voltsPixels > area.width() / 4)
                voltsRows.append(y);
        }
        QVERIFY2(!wattsRows.isEmpty() && !voltsRows.isEmpty(),
                 qPrintable(QStringLiteral("rows of watts %1, of volts %2")
                                .arg(wattsRows.size())
                                .arg(voltsRows.size())));
        QVERIFY(wattsRows.last() < voltsRows.first());
    }

    // A picture of the device screen with a few minutes of chart: on, off for a while
    // (no watts), a bridge gone silent (a gap), and on again.
    void chartPicture() {
        QVERIFY(f->startSim({"--power", "on", "--power-delay", "0", "--use", "0f"}));
        f->window->resize(440, 1400);
        f->stack->resize(f->window->size());
        DevicePage *page = f->open(f->save(f->address));
        const auto ticks = [this](int count) {
            for (int i = 0; i < count; ++i) {
                ClockProbe::advance(2s);
                f->tick();
            }
        };
        ticks(40);
        page->power(false);
        ticks(30);
        page->power(true);
        ticks(40);
        const PowerChart *chart = DevicePageProbe(page).chart();
        QCOMPARE(chart->series().minimum(), std::optional<qint64>(0));
        QCOMPARE(chart->series().maximum(), std::optional<qint64>(345));
        QVERIFY(saveScreenshot(f->window.get(), QStringLiteral("device-chart.png")));
    }

private:
    std::unique_ptr<DeviceFixture> f;
};

QTEST_MAIN(TestDeviceLog)
#include "tst_device_log.moc"
