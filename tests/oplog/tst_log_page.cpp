#include "log/log_page.h"
#include "operation_log.h"
#include "qx7d_app.h"
#include "screenshot_file.h"
#include "shell/screen_stack.h"
#include "temp_app_data.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
    const auto id = log.appendOrder(order);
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
    QVERIFY(log.appendOutcome(o));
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
        QVERIFY(page->shown().first().line().endsWith(QStringLiteral("전원 켜기 · 결과 모름")));
        auto *list = page->findChild<QListWidget *>(QStringLiteral("logList"));
        QCOMPARE(list->count(), 3);
        QVERIFY(list->item(1)->text().contains(
            QStringLiteral("1층 음향실 · 3번 채널 켜기 · 확인 안 됨")));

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
        QCOMPARE(file.readAll(), OperationLog::csv(page->shown()));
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
                           static_cast<QWidget *>(page->findChild<QListWidget *>("logList"))})
            QVERIFY(!w->accessibleName().isEmpty());
    }

private:
    std::unique_ptr<TempAppData> _app;
    std::unique_ptr<QWidget> _window;
    ScreenStack *_stack = nullptr;
};

QTEST_MAIN(TestLogPage)
#include "tst_log_page.moc"
