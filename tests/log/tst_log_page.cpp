#include "folder_events.h"
#include "log/log_page.h"
#include "log_filler.h"
#include "loop_lateness.h"
#include "oplog/operation_csv.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "qx7d_app.h"
#include "screenshot_file.h"
#include "shell/screen_stack.h"
#include "temp_app_data.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoroTask>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

void write(const OperationLog &log, const QDateTime &time, const QString &title,
           const QString &address, OperationOrder::Kind kind,
           std::optional<OperationOutcome::Kind> outcome) {
    OperationOrder order;
    order.time = time;
    order.title = title;
    order.address = address;
    order.name = QStringLiteral("qx7d");
    order.kind = kind;
    if (kind == OperationOrder::Kind::Channels) {
        order.maskBefore = 0x01;
        order.maskAfter = 0x05;
    }
    const auto id = QCoro::waitFor(log.appendOrder(order));
    QVERIFY(id);
    if (!outcome)
        return;
    DeviceStatus status;
    status.volts = 230;
    status.centiAmps = 150;
    OperationOutcome o = *outcome == OperationOutcome::Kind::Confirmed
                             ? OperationOutcome::confirmed(status)
                             : OperationOutcome::givenUp();
    o.kind = *outcome;
    o.ref = *id;
    QVERIFY(QCoro::waitFor(log.appendOutcome(o)));
}

// How many rows the screen's list has.
int rows(LogPage *page) {
    auto *list = page->findChild<QAbstractItemView *>(QStringLiteral("logList"));
    return list && list->model() ? list->model()->rowCount() : -1;
}

// What a row of the list says, as a screen reader reads it.
QString rowText(LogPage *page, int row) {
    auto *list = page->findChild<QAbstractItemView *>(QStringLiteral("logList"));
    return list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
}

} // namespace

// The "작업 기록" screen on a log written here.
class TestLogPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    void init() {
        _app = std::make_unique<TempAppData>();
        const OperationLog log;
        QVERIFY(log.makeFolder()); // as the program does when it starts
        const QDate today = QDate::currentDate();
        write(log, QDateTime(today.addDays(-1), QTime(21, 4)), QStringLiteral("2층 앰프"),
              QStringLiteral("10.0.0.7"), OperationOrder::Kind::PowerOff,
              OperationOutcome::Kind::Confirmed);
        write(log, QDateTime(today, QTime(9, 30)), QStringLiteral("1층 음향실"),
              QStringLiteral("10.0.0.5"), OperationOrder::Kind::Channels,
              OperationOutcome::Kind::GivenUp);
        write(log, QDateTime(today, QTime(9, 31)), QStringLiteral("2층 앰프"),
              QStringLiteral("10.0.0.7"), OperationOrder::Kind::PowerOn, std::nullopt);
        _window = std::make_unique<QWidget>();
        _window->resize(440, 780);
        _stack = new ScreenStack(_window.get());
        _stack->resize(_window->size());
    }
    void cleanup() {
        _window.reset();
        _app.reset();
    }

    void newestFirstAndFilters() {
        auto *page = new LogPage;
        _stack->push(page);
        _window->show();
        QCOMPARE(page->shown().size(), 3);
        QCOMPARE(page->shown().first().order.title, QStringLiteral("2층 앰프"));
        QVERIFY(OperationText::line(page->shown().first())
                    .endsWith(QStringLiteral("전원 켜기 · 결과 모름")));
        QCOMPARE(rows(page), 3);
        QVERIFY(
            rowText(page, 1).contains(QStringLiteral("1층 음향실 · 3번 채널 켜기 · 확인 안 됨")));

        auto *bridge = page->findChild<QComboBox *>(QStringLiteral("logBridge"));
        QCOMPARE(bridge->count(), 3); // all, and the two bridges
        bridge->setCurrentIndex(bridge->findData(QStringLiteral("10.0.0.7")));
        QCOMPARE(page->shown().size(), 2);
        auto *day = page->findChild<QComboBox *>(QStringLiteral("logDay"));
        QCOMPARE(day->count(), 3); // all, today and yesterday
        day->setCurrentIndex(day->findData(QDate::currentDate()));
        QCOMPARE(page->shown().size(), 1);
        QCOMPARE(page->shown().first().order.kind, OperationOrder::Kind::PowerOn);

        // A new order written meanwhile (by qx7dctl, say) appears; the filters stay.
        write(OperationLog(), QDateTime::currentDateTime(), QStringLiteral("2층 앰프"),
              QStringLiteral("10.0.0.7"), OperationOrder::Kind::PowerOff, std::nullopt);
        QTRY_COMPARE(page->shown().size(), 2);
        QCOMPARE(bridge->currentData().toString(), QStringLiteral("10.0.0.7"));
        saveScreenshot(_window.get(), QStringLiteral("log-page.png"));
    }

    void exportWritesWhatIsShown() {
        QTemporaryDir out;
        QString asked;
        const QString target = out.filePath(QStringLiteral("기록.csv"));
        auto *page = new LogPage(OperationLog(), nullptr, [&](const QString &suggested) {
            asked = suggested;
            return target;
        });
        _stack->push(page);
        auto *bridge = page->findChild<QComboBox *>(QStringLiteral("logBridge"));
        bridge->setCurrentIndex(bridge->findData(QStringLiteral("10.0.0.5")));
        page->findChild<QPushButton *>(QStringLiteral("logExport"))->click();
        QVERIFY(asked.endsWith(QStringLiteral(".csv")));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), OperationCsv::of(page->shown()));
        QCOMPARE(page->shown().size(), 1);
    }

    void exportCancelled() {
        QTemporaryDir out;
        auto *page =
            new LogPage(OperationLog(), nullptr, [](const QString &) { return QString(); });
        _stack->push(page);
        page->exportCsv();
        QVERIFY(QDir(out.path()).isEmpty());
    }

    void emptyLog() {
        QVERIFY(QFile::remove(OperationLog().path()));
        auto *page = new LogPage;
        _stack->push(page);
        _window->show();
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("logEmpty"))->isVisible());
        QVERIFY(!page->findChild<QPushButton *>(QStringLiteral("logExport"))->isEnabled());
    }

    // Tab reaches the filters, the list and the export; each has a Korean name.
    void keyboard() {
        auto *page = new LogPage;
        _stack->push(page);
        _window->show();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QStringList reached;
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : _window.get(),
                            Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (focus && !reached.contains(focus->objectName()))
                reached << focus->objectName();
        }
        for (const char *name : {"logBridge", "logDay", "logList", "logExport"})
            QVERIFY2(reached.contains(QLatin1String(name)), qPrintable(reached.join(u',')));
        for (QWidget *w : {static_cast<QWidget *>(page->findChild<QComboBox *>("logBridge")),
                           static_cast<QWidget *>(page->findChild<QComboBox *>("logDay")),
                           static_cast<QWidget *>(page->findChild<QAbstractItemView *>("logList"))})
            QVERIFY(!w->accessibleName().isEmpty());
    }

    // A log of 20 MB, the older file full as rotation leaves it: while "작업 기록" opens
    // on it the window keeps answering (a 50 ms timer is never more than 100 ms late
    // through the program's own work), and the screen ends up listing every order.
    void bigLogKeepsTheWindowAnswering() {
        const qint64 orders = fillLog(OperationLog(), qint64(20) << 20);
        QVERIFY(orders > 50000);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        LoopLateness lateness;
        lateness.start();
        QTest::qWait(200);
        LogPage *page = nullptr;
        QTimer::singleShot(0, this, [&] {
            page = new LogPage;
            _stack->push(page);
        });
        QTRY_VERIFY_WITH_TIMEOUT(page && rows(page) == orders, 120000);
        QTest::qWait(500); // drawing the list counts too
        lateness.stop();
        qInfo("%d ticks; worst lateness %.0f ms on the clock, %.0f ms of the program's own",
              lateness.ticks(), lateness.worstLate(), lateness.worstOwnLate());
        QVERIFY(lateness.ticks() >= 10);
        QVERIFY2(lateness.worstOwnLate() <= 100.0,
                 qPrintable(
                     QStringLiteral("a 50 ms timer came %1 ms late").arg(lateness.worstOwnLate())));
        QCOMPARE(page->shown().size(), orders);
    }

    // The screen reads its two files only: the registry saved by another program and
    // lock files coming and going in the same folder make it read nothing.
    void otherFilesInTheFolderReadNothing() {
        auto *page = new LogPage;
        _stack->push(page);
        _window->show();
        QTRY_COMPARE(rows(page), 3);
        FolderEvents events(QFileInfo(OperationLog().path()).absolutePath());
        if (!events.isValid())
            QSKIP("the system's file events are not available here");
        QTest::qWait(500);
        events.reset();
        const QString registry = QFileInfo(OperationLog().path()).dir().filePath("devices.json");
        for (int i = 0; i < 5; ++i) {
            QLockFile lock(registry + ".lock");
            QVERIFY(lock.tryLock(0));
            QSaveFile file(registry);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[]");
            QVERIFY(file.commit());
            lock.unlock();
            QTest::qWait(300);
        }
        QTest::qWait(500);
        QCOMPARE(events.opened(QFileInfo(OperationLog().path()).fileName()), 0);
        QCOMPARE(events.opened(QFileInfo(OperationLog().olderPath()).fileName()), 0);
        QCOMPARE(rows(page), 3);
    }

private:
    std::unique_ptr<TempAppData> _app;
    std::unique_ptr<QWidget> _window;
    ScreenStack *_stack = nullptr;
};

QTEST_MAIN(TestLogPage)
#include "tst_log_page.moc"
