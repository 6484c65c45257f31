// The device screen going away while its work is still under way: a poll, an order,
// the extra polls after it, the DATA lamp's delay, a dialog and the store operation
// after it. The work ends later and touches nothing of the screen: run under
// AddressSanitizer (scripts/test --sanitize) to prove it.

#include "clock_probe.h"
#include "device_fixture.h"
#include "shell/snackbar.h"
#include "shell/top_bar.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

// Every answer of the simulated bridge comes this long after its request.
constexpr int kAnswerDelayMs = 300;

} // namespace

class TestDeviceClosing : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceFixture> f;

    // Closes the screen: "back" with the back control of its title bar (the home
    // screen stays), "window" by destroying the whole window at once, "stack" by the
    // stack as the setup screen's way home does, "removed" by another program removing
    // the bridge from the registry file.
    void closeScreen(const QString &how) {
        if (how == "back") {
            QTest::mouseClick(f->page->topBar()->backButton(), Qt::LeftButton);
        } else if (how == "window") {
            f->window.reset();
        } else if (how == "stack") {
            f->stack->close(f->page);
        } else {
            DeviceStore other;
            QCoro::waitFor(other.load());
            QCoro::waitFor(other.remove(other.devices().first()));
            QCoro::waitFor(f->store->reload());
        }
    }

    // Waits until the bridge has answered every request it received so far: a request
    // of the test's own, sent after them, comes back after them.
    void waitForTheBridge() {
        QVERIFY(QCoro::waitFor(f->router->link(f->address).status()).has_value());
    }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }
    void init() { f = std::make_unique<DeviceFixture>(); }
    void cleanup() { f.reset(); }

    // The screen goes while a request of its own waits for the answer or one of its
    // delays runs. When that work ends, the home screen is still there unchanged: no
    // message, no screen closed, and the poll's coroutine has ended.
    void closedDuringWork_data() {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("how");
        for (const char *work : {"poll", "channel order", "power order", "extra poll", "DATA lamp"})
            for (const char *how : {"back", "window"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(work, how))) << work << how;
    }
    void closedDuringWork() {
        QFETCH(QString, work);
        QFETCH(QString, how);
        // An order the equipment ignores would be given up with a message at the
        // first poll 5 s after it.
        QVERIFY(f->startSim({"--head-delay", QString::number(kAnswerDelayMs), "--ignore-use",
                             "--power", "off", "--power-delay", "600000"}));
        ScreenTimes times = manualTimes();
        times.followUps = {10ms, 20ms, 30ms};
        times.dataBlink = 10ms;
        const SavedDevicePtr device = f->save(f->address);
        f->open(device, times);
        QVERIFY(f->page->state().lastStatus);
        f->newCommands();

        std::optional<QCoro::Task<void>> poll;
        if (work == "poll") {
            poll.emplace(DevicePageProbe(f->page).tick(true));
            QVERIFY(DevicePageProbe(f->page).busy());
        } else if (work == "channel order") {
            press(f->panel()->channelButton(2));
            QVERIFY(f->page->state().pendingUse);
        } else if (work == "power order") {
            press(f->panel()->powerButton());
            QVERIFY(f->page->state().pendingPower);
        } else if (work == "extra poll") {
            press(f->panel()->channelButton(2));
            // The order's answer has not come; an extra poll has started.
            QVERIFY(QTest::qWaitFor([this] { return DevicePageProbe(f->page).busy(); }, 5000));
        } else {
            f->page->applied(*f->page->state().lastStatus);
            QVERIFY(f->page->state().dataBlink);
        }
        // Past every time limit: a poll that went on would give the orders up, the
        // channel order with a message.
        ClockProbe::advance(10s);

        closeScreen(how);
        // Closed, it wants its bridge no more: no tick, no follow-up asks it from now on.
        QVERIFY(!f->monitor->cadenceOf(device));
        QTRY_VERIFY(!f->page);
        if (poll)
            QCoro::waitFor(*poll);
        waitForTheBridge();
        // Every delay of the screen has come due.
        QTest::qWait(100);
        const QStringList sent = f->newCommands();
        if (work.endsWith("order") || work == "extra poll")
            QVERIFY2(sent.contains(work == "power order" ? "SWPZ" : "SWf85Z"),
                     qPrintable(sent.join(' ')));
        if (how == "window")
            return;
        QCOMPARE(f->stack->count(), 1);
        QCOMPARE(f->stack->top(), f->first);
        QVERIFY(f->first->snackbar()->text().isEmpty());
        QVERIFY(!f->dialog());
    }

    // The screen goes while its nickname or removal dialog is open, or after the person
    // answered it: before the answer is acted on, or while the registry is being
    // written. The dialog goes with the screen; an answer given before the screen went
    // is still stored; nothing closes a screen and nothing shows a message but the home
    // screen's note of a removal elsewhere.
    void closedDuringDialog_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("how");
        for (const char *dialog : {"rename", "remove"}) {
            for (const char *how : {"window", "stack", "removed"})
                QTest::newRow(qPrintable(QStringLiteral("%1 dialog open, %2").arg(dialog, how)))
                    << dialog << "open" << how;
            for (const char *how : {"window", "stack"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 answered, %2").arg(dialog, how)))
                    << dialog << "answered" << how;
                QTest::newRow(qPrintable(QStringLiteral("%1 being stored, %2").arg(dialog, how)))
                    << dialog << "storing" << how;
            }
        }
    }
    void closedDuringDialog() {
        QFETCH(QString, dialog);
        QFETCH(QString, when);
        QFETCH(QString, how);
        QVERIFY(f->startSim());
        const SavedDevicePtr d = f->save(f->address);
        QCoro::waitFor(f->store->rename(d, QStringLiteral("1층 음향실")));
        f->open(d);
        const bool rename = dialog == "rename";
        auto asking = rename ? f->page->rename() : f->page->remove();
        QVERIFY(f->dialog());
        if (when == "open") {
            closeScreen(how);
        } else {
            if (when == "storing") {
                // The registry changes once the answer is acted on; the screen goes
                // right then.
                QObject::connect(
                    f->store.get(), &DeviceStore::changed, f->store.get(),
                    [this, how] { closeScreen(how); }, Qt::SingleShotConnection);
            }
            if (rename)
                f->dialog()->findChild<QLineEdit *>()->setText(QStringLiteral("2층"));
            QVERIFY(f->closeDialog("accept",
                                   rename ? QStringLiteral("저장") : QStringLiteral("지우기")));
            // Answered: the screen goes before the answer is acted on.
            if (when == "answered")
                closeScreen(how);
        }
        QTRY_VERIFY(!f->page);
        QCoro::waitFor(asking);

        const QList<SavedDevicePtr> stored = f->store->devices();
        if (when != "open") {
            if (rename)
                QCOMPARE(d->nick, QStringLiteral("2층"));
            else
                QVERIFY(stored.isEmpty());
        } else if (how == "removed") {
            QVERIFY(stored.isEmpty());
        } else {
            QCOMPARE(stored, QList<SavedDevicePtr>{d});
            QCOMPARE(d->nick, QStringLiteral("1층 음향실"));
        }
        if (how == "window")
            return;
        QTRY_VERIFY(!f->dialog());
        QCOMPARE(f->stack->count(), 1);
        QCOMPARE(f->stack->top(), f->first);
        const QString message = f->first->snackbar()->text();
        if (how == "removed")
            QCOMPARE(message,
                     QStringLiteral("1층 음향실 을(를) 다른 프로그램이 목록에서 지웠습니다."));
        else
            QVERIFY2(message.isEmpty(), qPrintable(message));
    }
};

QTEST_MAIN(TestDeviceClosing)
#include "tst_device_closing.moc"
