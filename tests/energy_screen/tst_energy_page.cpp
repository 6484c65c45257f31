#include "clock_probe.h"
#include "energy/energy_record.h"
#include "energy_screen/energy_chart.h"
#include "energy_screen/energy_page.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "screenshot_file.h"
#include "stack_window.h"
#include "temp_app_data.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;

namespace {

const BridgeRef kStage{QStringLiteral("127.0.0.1:8001"), QStringLiteral("QX7D-A1")};
const BridgeRef kHall{QStringLiteral("127.0.0.1:8002"), QStringLiteral("QX7D-B2")};
const QTimeZone kSeoul("Asia/Seoul");

// A steady 460 W from one wall time to another, polled every 2 s.
void feed(EnergyRecord &record, const BridgeRef &bridge, const QString &title,
          const QDateTime &from, const QDateTime &to) {
    ClockProbe::setWall(from);
    ClockProbe::advance(1h); // away from any earlier reading: a gap before this one
    ClockProbe::setWall(from);
    DeviceStatus status;
    status.volts = 230;
    status.centiAmps = 200;
    for (qint64 t = 0; t <= from.secsTo(to); t += 2) {
        if (t > 0)
            ClockProbe::advance(2s);
        record.take(bridge, title, {Clock::now(), Clock::wallNow(), status});
    }
    QVERIFY(record.write());
}

QDateTime at(int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), kSeoul);
}

} // namespace

// "전력 사용량" on a record written here: bridge "무대" for all of 19 May and 10 to 11 on
// 18 May, bridge "홀" 10 to 11 on 19 May, nothing on 20 May, seen at 15:30 on 20 May in
// Seoul.
class TestEnergyPage : public QObject {
    Q_OBJECT

    EnergyPage *open(std::function<QString(const QString &)> askPath = {}) {
        auto *page = new EnergyPage(_record.get(), _store, std::nullopt, nullptr, askPath);
        _window->stack->push(page);
        return page;
    }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    void init() {
        _app = std::make_unique<TempAppData>();
        QDir().mkpath(_app->storeDir());
        ClockProbe::hold();
        ClockProbe::setZone(kSeoul);
        _record = std::make_unique<EnergyRecord>(EnergyDatabase::location());
        feed(*_record, kStage, QStringLiteral("무대"), at(5, 18, 10), at(5, 18, 11));
        feed(*_record, kStage, QStringLiteral("무대"), at(5, 19, 0), at(5, 20, 0));
        feed(*_record, kHall, QStringLiteral("홀"), at(5, 19, 10), at(5, 19, 11));
        ClockProbe::setWall(at(5, 20, 15, 30));
        _store = std::make_shared<DeviceStore>();
        _window = std::make_unique<StackWindow>();
        QVERIFY(_window->exposed());
    }
    void cleanup() {
        _window.reset();
        _record.reset();
        _store.reset();
        ClockProbe::reset();
        _app.reset();
    }

    // Totals, costs and gaps by view and bridge: a period the record lacks is listed
    // and drawn as a gap, never a zero; periods still to come are neither.
    void totalsAndGaps_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("stageOnly");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("gaps");
        const QDate may19(2026, 5, 19), may18(2026, 5, 18);
        QTest::newRow("30 days, all")
            << int(EnergyPage::View::Days) << false << may19 << "합계 11.960 kWh"
            << "요금 1,794원 (kWh당 150원)"
            << "기록이 빠진 날: 4월 21일~5월 20일";
        QTest::newRow("30 days, one")
            << int(EnergyPage::View::Days) << true << may19 << "합계 11.500 kWh"
            << "요금 1,725원 (kWh당 150원)"
            << "기록이 빠진 날: 4월 21일~5월 18일, 5월 20일";
        QTest::newRow("a whole day")
            << int(EnergyPage::View::Hours) << true << may19 << "합계 11.040 kWh"
            << "요금 1,656원 (kWh당 150원)"
            << "빠진 기록이 없습니다.";
        QTest::newRow("an hour of a day")
            << int(EnergyPage::View::Hours) << true << may18 << "합계 0.460 kWh"
            << "요금 69원 (kWh당 150원)"
            << "기록이 빠진 시간: 0시~9시, 11시~23시";
        QTest::newRow("months") << int(EnergyPage::View::Months) << true << may19
                                << "합계 11.500 kWh"
                                << "요금 1,725원 (kWh당 150원)"
                                << "기록이 빠진 달: 1월~5월";
    }
    void totalsAndGaps() {
        QFETCH(int, view);
        QFETCH(bool, stageOnly);
        QFETCH(QDate, day);
        QFETCH(QString, total);
        QFETCH(QString, cost);
        QFETCH(QString, gaps);
        EnergySettings settings;
        settings.wonPerKwh = 150;
        _record->setSettings(settings);
        EnergyPage *page = open();
        if (stageOnly)
            page->setBridge(_record->database().find(kStage));
        page->setDay(day);
        page->setView(EnergyPage::View(view));
        QCOMPARE(page->findChild<QLabel *>("energyTotal")->text(), total);
        QCOMPARE(page->findChild<QLabel *>("energyCost")->text(), cost);
        QCOMPARE(page->findChild<QLabel *>("energyGaps")->text(), gaps);
        // Every period the record lacks wholly and that has begun is a gap in the picture.
        const QList<EnergyChart::Period> &periods = page->chart()->periods();
        QCOMPARE(periods.size(), page->periods().size());
        for (const EnergyChart::Period &period : periods) {
            if (period.kwh)
                QVERIFY(*period.kwh > 0);
            else
                QVERIFY(period.spoken.endsWith(period.future ? QStringLiteral("아직 오지 않음")
                                                             : QStringLiteral("기록 없음")));
        }
    }

    // Without a price the screen says where to set one.
    void costWithoutPrice() {
        EnergyPage *page = open();
        QCOMPARE(page->findChild<QLabel *>("energyCost")->text(),
                 QString("요금은 '설정'에서 kWh당 가격을 정하면 함께 보입니다."));
    }

    // Tab reaches the bridge, the view, the picture and the export, each with its Korean
    // name; the arrows walk the picture's periods, and the view changes from the keyboard.
    void keyboard() {
        EnergyPage *page = open();
        QVERIFY(QTest::qWaitForWindowActive(_window->window.get()));
        QStringList reached;
        for (int i = 0; i < 10; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : _window->window.get(), Qt::Key_Tab);
            focus = QApplication::focusWidget();
            if (focus && !reached.contains(focus->objectName()))
                reached << focus->objectName();
        }
        for (const char *name : {"energyBridge", "energyView", "energyChart", "energyExport"})
            QVERIFY2(reached.contains(QLatin1String(name)), qPrintable(reached.join(u',')));
        QCOMPARE(page->findChild<QComboBox *>("energyBridge")->accessibleName(), QString("기기"));
        QCOMPARE(page->findChild<QComboBox *>("energyView")->accessibleName(), QString("보기"));

        EnergyChart *chart = page->chart();
        QCOMPARE(chart->accessibleName(), QString("최근 30일 전력 사용량 (막대)"));
        chart->setFocus();
        QCOMPARE(chart->accessibleDescription(), QString("5월 20일 (수): 기록 없음"));
        QTest::keyClick(chart, Qt::Key_Left);
        QCOMPARE(chart->accessibleDescription(), QString("5월 19일 (화): 11.500 kWh, 기록 52%"));
        QCOMPARE(page->findChild<QLabel *>("energyPicked")->text(),
                 QString("고른 때: 5월 19일 (화): 11.500 kWh, 기록 52%"));
        QTest::keyClick(chart, Qt::Key_Home);
        QCOMPARE(chart->accessibleDescription(), QString("4월 21일 (화): 기록 없음"));

        auto *view = page->findChild<QComboBox *>("energyView");
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(page->view(), EnergyPage::View::Months);
        QCOMPARE(chart->accessibleName(), QString("2026년 월별 전력 사용량 (막대)"));
        QVERIFY(page->findChild<QWidget *>("energyYear")->isVisible());
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(page->view(), EnergyPage::View::Hours);
        QCOMPARE(chart->accessibleName(), QString("2026-05-20 시간별 전력 사용량 (선)"));
        QVERIFY(page->findChild<QDateEdit *>("energyDay")->isVisible());
    }

    // The export holds the rows shown, bridge by bridge, with their costs.
    void exportsTheRowsShown() {
        EnergySettings settings;
        settings.wonPerKwh = 150;
        _record->setSettings(settings);
        QTemporaryDir out;
        const QString path = out.filePath("energy.csv");
        EnergyPage *page = open([&](const QString &) { return path; });
        page->setDay(QDate(2026, 5, 19));
        page->setView(EnergyPage::View::Hours);
        page->exportCsv();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 1 + 24 + 1 + 1); // the header, 24 hours and one, the end
        QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBF시간,기기,kWh,요금(원),기록된 비율(%)\r"));
        QCOMPARE(lines[1], QByteArray("2026-05-19T00:00+09:00,무대,0.4600,69,100\r"));
        QVERIFY(lines.contains(QByteArray("2026-05-19T10:00+09:00,홀,0.4600,69,100\r")));
    }

    // The gallery's picture of the screen.
    void screenshot() {
        EnergySettings settings;
        settings.wonPerKwh = 150;
        _record->setSettings(settings);
        EnergyPage *page = open();
        page->setBridge(_record->database().find(kStage));
        QTest::qWait(50);
        QVERIFY(saveScreenshot(_window->window.get(), QStringLiteral("energy.png")));
    }

private:
    std::unique_ptr<TempAppData> _app;
    std::unique_ptr<EnergyRecord> _record;
    std::shared_ptr<DeviceStore> _store;
    std::unique_ptr<StackWindow> _window;
};

QTEST_MAIN(TestEnergyPage)
#include "tst_energy_page.moc"
