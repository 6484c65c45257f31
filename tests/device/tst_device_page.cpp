// The device screen against simulated bridges: the requests of its polls, channel and
// power orders with their pending looks and time limits, the headline, the details and
// what a screen reader hears. Time limits are crossed by advancing the clock.

#include "clock_probe.h"
#include "device_fixture.h"
#include "panel/seg_row.h"
#include "setup/setup_page.h"
#include "setup_page_probe.h"
#include "shell/snackbar.h"
#include "shell/top_bar.h"
#include "snackbar_probe.h"
#include "widgets/list_row.h"
#include "widgets/password_field.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

const QColor kGreen(0x69, 0xF0, 0xAE);
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kError(0xFF, 0xB4, 0xAB);
const QColor kOnSurfaceVariant(0xC5, 0xC6, 0xD0);

const QString kRs232 = QStringLiteral(
    "QX7D은 연결돼 있지만 장비가 답하지 않습니다. RS232 케이블과 장비 전원을 확인해 주세요.");
const QString kWifiHint = QStringLiteral(
    "같은 Wi-Fi 안이면 이 기기와 QX7D이 같은 공유기에 연결돼 있는지 확인해 주세요. 주소가 "
    "바뀌었으면 첫 화면에서 \"기기 찾기\"를 누르세요. 밖이면 인터넷 연결과 QX7D의 전원을 "
    "확인해 주세요.");

// The simulator argument that answers every status request with exactly this text.
QStringList fixedStatus(const QByteArray &answer) {
    return {"--raw", "SRsZ=" + QString::fromLatin1(answer.toHex())};
}

} // namespace

class TestDevicePage : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceFixture> f;

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }
    void init() { f = std::make_unique<DeviceFixture>(); }
    void cleanup() { f.reset(); }

    // Opening: the start-up poll is poll 0 and reads all four; until it ends the
    // headline says so and the panel is dark with its buttons disabled.
    void firstPollReadsEverything() {
        QVERIFY(f->startSim({"--router", "Hall 2.4G", "--version", "2.3.0"}));
        DevicePage *page = f->open(f->save(f->address, "qx7d-hall", "1.9.0"), manualTimes(), false);
        QVERIFY(DevicePageProbe(page).busy());
        QVERIFY(page->state().checking);
        QCOMPARE(f->headline(), QStringLiteral("확인하는 중…"));
        QCOMPARE(f->headlineColor(), kOnSurfaceVariant);
        QVERIFY(!f->probe().explanation()->isVisibleTo(page));
        QCOMPARE(f->detail("QX7D 프로그램"), QStringLiteral("1.9.0"));
        QCOMPARE(f->detail("공유기"), QStringLiteral("-"));
        QCOMPARE(f->detail("연결"), QStringLiteral("-"));
        QVERIFY(!f->panel()->powerButton()->hasTap());
        QVERIFY(!f->panel()->channelButton(0)->hasTap());

        QVERIFY(f->idle());
        QCOMPARE(f->newCommands(), (QStringList{"SRsZ", "SR@VZ", "SR@IZ", "SR@WZ"}));
        QCOMPARE(page->state().pollCount, 1);
        QVERIFY(!page->state().checking);
        QVERIFY(page->state().lastWifi);
        QCOMPARE(f->headline(), QStringLiteral("전원 켜짐"));
        QCOMPARE(f->headlineColor(), kGreen);
        QCOMPARE(f->detail("QX7D 프로그램"), QStringLiteral("2.3.0"));
        QCOMPARE(f->detail("공유기"), QStringLiteral("Hall 2.4G"));
        QCOMPARE(f->detail("연결"), QStringLiteral("직접 (같은 Wi-Fi)"));
        QVERIFY(f->panel()->powerButton()->hasTap());
        QVERIFY(f->panel()->channelButton(0)->hasTap());
    }

    // Polls 1 to 9 send the status request (and the version request when the status
    // does not come); poll 10 all four again. Ticks of a bridge reached locally never
    // skip.
    void requestPatternOfPolls1To10_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("normalPoll");
        QTest::newRow("equipment answers") << QStringList{} << QStringList{"SRsZ"};
        QTest::newRow("equipment silent")
            << QStringList{"--status-504", "SRsZ"} << QStringList{"SRsZ", "SR@VZ"};
    }
    void requestPatternOfPolls1To10() {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, normalPoll);
        QVERIFY(f->startSim(simArgs));
        DevicePage *page = f->open(f->save(f->address));
        QCOMPARE(f->newCommands(), (QStringList{"SRsZ", "SR@VZ", "SR@IZ", "SR@WZ"}));
        for (int poll = 1; poll <= 10; ++poll) {
            f->tick();
            QCOMPARE(page->state().pollCount, poll + 1);
            QVERIFY(!DevicePageProbe(page).relaySkip());
            const QStringList expected =
                poll == 10 ? QStringList{"SRsZ", "SR@VZ", "SR@IZ", "SR@WZ"} : normalPoll;
            QVERIFY2(f->newCommands() == expected, qPrintable(QString::number(poll)));
        }
    }

    // The timer ticks the polls; a poll that is due while one runs is dropped, so the
    // next status request leaves only after the previous answer came.
    void timerPollsWithoutOverlap() {
        QVERIFY(f->startSim({"--head-delay", "250"}));
        ScreenTimes times = manualTimes();
        times.pollInterval = 20ms;
        DevicePage *page = f->open(f->save(f->address), times);
        QVERIFY(QTest::qWaitFor([page] { return page->state().pollCount >= 4; }, 10000));
        const auto entries = f->log.entries();
        QVERIFY(entries);
        QList<qint64> statusTimes;
        for (const auto &e : *entries)
            if (e.command == "SRsZ")
                statusTimes << e.ms;
        QVERIFY(statusTimes.size() >= 4);
        for (qsizetype i = 1; i < statusTimes.size(); ++i)
            QVERIFY2(statusTimes[i] - statusTimes[i - 1] >= 250,
                     qPrintable(QString::number(statusTimes[i] - statusTimes[i - 1])));
    }

    // An order is followed by three extra polls. They are a second apart: a poll that
    // comes due while one still runs is dropped, and on a busy machine a poll may take
    // longer than a tenth of a second.
    void followUpPollsAfterAnOrder() {
        QVERIFY(f->startSim());
        ScreenTimes times = manualTimes();
        times.followUps = {1000ms, 2000ms, 3000ms};
        DevicePage *page = f->open(f->save(f->address), times);
        QVERIFY(f->opened());
        QVERIFY(f->idle());
        f->newCommands();
        press(f->panel()->channelButton(1));
        QTRY_COMPARE_WITH_TIMEOUT(page->state().pollCount, 4, 20000);
        QVERIFY(f->idle());
        QTest::qWait(100);
        QCOMPARE(page->state().pollCount, 4);
        QCOMPARE(f->newCommands(), (QStringList{"SWf83Z", "SRsZ", "SRsZ", "SRsZ"}));
    }

    // An order leaves at once even while a poll waits for its answer, and extra polls
    // that come due meanwhile are dropped, not queued.
    void ordersAreNotHeldBackAndPollsDoNotOverlap() {
        QVERIFY(f->startSim({"--head-delay", "600"}));
        ScreenTimes times = manualTimes();
        times.followUps = {30ms, 60ms, 90ms};
        DevicePage *page = f->open(f->save(f->address), times);
        f->newCommands();
        auto tick = DevicePageProbe(page).tick();
        QVERIFY(DevicePageProbe(page).busy());
        press(f->panel()->channelButton(2));
        QTRY_VERIFY(f->log.commands().contains("SWf85Z"));
        QVERIFY(DevicePageProbe(page).busy()); // the poll's answer is still on its way
        QCoro::waitFor(tick);
        QVERIFY(f->idle());
        QTest::qWait(150); // every extra poll has come due
        QVERIFY(f->idle());
        // Both went out, each on its own connection: which of the two reaches the bridge
        // first is the network's business.
        QStringList sent = f->newCommands();
        sent.sort();
        QCOMPARE(sent, (QStringList{"SRsZ", "SWf85Z"}));
        QCOMPARE(page->state().pollCount, 2);
    }

    // Pressing channel 3 twice: the rings follow each press at once, each press orders
    // the mask from the pending one, and the time limit counts from the last press.
    void channel3PressedTwice() {
        QVERIFY(f->startSim({"--use", "81", "--silent", "SWf*"}));
        DevicePage *page = f->open(f->save(f->address));
        QVERIFY(f->opened());
        f->newCommands();
        PanelPushButton *three = f->panel()->channelButton(2);
        QVERIFY(!three->toggled());

        press(three);
        const Clock::Duration first = Clock::now();
        QCOMPARE(page->state().pendingUse, qint64(0x85));
        QCOMPARE(f->panel()->inputs().useMask, qint64(0x85));
        QVERIFY(three->toggled());
        // Each order goes out on its own connection; the second press waits until the
        // bridge has carried out the first, so that the bridge ends on the second mask.
        QTRY_COMPARE(f->log.commands().size(), 5);
        ClockProbe::advance(3s);
        press(three);
        QCOMPARE(page->state().pendingUse, qint64(0x81));
        QVERIFY(DevicePageProbe(page).useOrder()->sentAt() >= first + 3s);
        QVERIFY(!three->toggled());
        QTRY_COMPARE(f->log.commands().size(), 6);
        QCOMPARE(f->log.commands().mid(4), (QStringList{"SWf85Z", "SWf81Z"}));
        f->newCommands();
        // Before any answer the poll confirms nothing of the first press: the bridge
        // shows the mask of the second.
        f->tick();
        QVERIFY(!page->state().pendingUse);
        QVERIFY(page->snackbar()->text().isEmpty());
    }

    void timeLimitCountsFromTheLastPress() {
        QVERIFY(f->startSim({"--use", "81", "--ignore-use"}));
        DevicePage *page = f->open(f->save(f->address));
        press(f->panel()->channelButton(2));
        ClockProbe::advance(3s);
        press(f->panel()->channelButton(3));
        QCOMPARE(page->state().pendingUse, qint64(0x8D));
        ClockProbe::advance(3s); // 6 s after the first press, 3 s after the second
        f->tick();
        QCOMPARE(page->state().pendingUse, qint64(0x8D));
        QCOMPARE(page->snackbar()->text(), QString());
        ClockProbe::advance(2s);
        f->tick();
        QVERIFY(!page->state().pendingUse);
        QCOMPARE(page->snackbar()->text(), DevicePage::useNotTakenText);
    }

    // The mask a press orders: bit i for channel i+1, cut to 8 bits.
    void channelMask_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<qint64>("pending");
        QTest::newRow("channel 8 is 0x80")
            << QStringList{"--use", "01"} << 7 << "SWf81Z" << qint64(0x81);
        QTest::newRow("channel 1 is 0x01")
            << QStringList{"--use", "80"} << 0 << "SWf81Z" << qint64(0x81);
        QTest::newRow("channel 3 switched off")
            << QStringList{"--use", "85"} << 2 << "SWf81Z" << qint64(0x81);
        // A mask field "-1" reads as a mask with every bit set, far above 0xFF.
        QTest::newRow("base above 0xFF cut by the first press")
            << fixedStatus("SWs002FF-12300150Z") << 2 << "SWfFBZ" << qint64(0xFB);
        QTest::newRow("index 64 flips nothing")
            << QStringList{"--use", "81"} << 64 << "SWf81Z" << qint64(0x81);
    }
    void channelMask() {
        QFETCH(QStringList, simArgs);
        QFETCH(int, index);
        QFETCH(QString, sent);
        QVERIFY(f->startSim(simArgs));
        DevicePage *page = f->open(f->save(f->address));
        QVERIFY(f->opened());
        if (index < 8)
            press(f->panel()->channelButton(index));
        else
            page->toggleChannel(index);
        QTEST(page->state().pendingUse.value_or(-1), "pending");
        QTEST(f->panel()->inputs().useMask, "pending");
        QTRY_COMPARE(f->log.commands().mid(4), QStringList{sent});
    }

    // Equipment that ignores the channel order: its answer and the polls before 5 s
    // leave the pending rings; the first poll with a status 5 s or more after the
    // press puts them back and tells the person, as an alert, for 4 s.
    void equipmentIgnoresTheChannelOrder() {
        QVERIFY(f->startSim({"--use", "81", "--ignore-use"}));
        DevicePage *page = f->open(f->save(f->address));
        QVERIFY(f->opened());
        press(f->panel()->channelButton(2));
        const int redraws = f->probe().redraws();
        QVERIFY(f->panel()->channelButton(2)->toggled());
        // The order's own answer shows the old mask: still pending.
        QTRY_COMPARE(f->probe().redraws(), redraws + 1);
        QCOMPARE(f->log.commands().mid(4), QStringList{"SWf85Z"});
        QCOMPARE(page->state().pendingUse, qint64(0x85));
        f->tick();
        QCOMPARE(page->state().pendingUse, qint64(0x85));
        ClockProbe::advance(4s);
        f->tick();
        QCOMPARE(page->state().pendingUse, qint64(0x85));
        QVERIFY(f->panel()->channelButton(2)->toggled());
        QVERIFY(page->snackbar()->text().isEmpty());
        ClockProbe::advance(1s);
        f->tick();
        QVERIFY(!page->state().pendingUse);
        QVERIFY(!f->panel()->channelButton(2)->toggled());
        QCOMPARE(f->panel()->inputs().useMask, qint64(0x81));
        QCOMPARE(page->snackbar()->text(), DevicePage::useNotTakenText);
        QCOMPARE(SnackbarProbe(page->snackbar()).durationMs(), 4000);
        QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(page->snackbar());
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), DevicePage::useNotTakenText);
    }

    // While no status comes a pending mask is neither confirmed nor given up.
    void bridgeStopsAnsweringWhileAChannelIsPending() {
        QVERIFY(f->startSim({"--use", "81", "--ignore-use", "--silent", "SWf*"}));
        const quint16 port = f->sim.port();
        DevicePage *page = f->open(f->save(f->address));
        press(f->panel()->channelButton(0));
        QCOMPARE(page->state().pendingUse, qint64(0x80));
        f->sim.stop();
        ClockProbe::advance(10s);
        f->tick();
        QVERIFY(!page->state().lastStatus);
        QCOMPARE(page->state().pendingUse, qint64(0x80));
        QCOMPARE(f->panel()->inputs().useMask, qint64(0x80));
        QVERIFY(page->snackbar()->text().isEmpty());
        QVERIFY(f->sim.start(f->log.arguments() + QStringList{"--listen",
                                                              QString("127.0.0.1:%1").arg(port),
                                                              "--use", "81", "--ignore-use"}));
        f->tick();
        QVERIFY(!page->state().pendingUse);
        QCOMPARE(page->snackbar()->text(), DevicePage::useNotTakenText);
    }

    // Power pressed while off: "켜는 중…" at once with the button disabled; the order's
    // own answer lights the panel but leaves the headline; a poll showing 1 or 2
    // confirms; a poll showing anything else does not, and the order is given up
    // silently at the first poll 7 s or more after the press.
    void powerPressedWhileOff_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<bool>("equipmentTurnsOn");
        QTest::newRow("equipment turns on")
            << QStringList{"--power", "off", "--power-delay", "600000"} << true;
        QTest::newRow("polls keep showing off")
            << (QStringList{"--power", "off"} + fixedStatus("SWs00400000000000Z")) << false;
        QTest::newRow("polls keep showing turning off")
            << (QStringList{"--power", "off"} + fixedStatus("SWs00300000000000Z")) << false;
    }
    void powerPressedWhileOff() {
        QFETCH(QStringList, simArgs);
        QFETCH(bool, equipmentTurnsOn);
        QVERIFY(f->startSim(simArgs));
        DevicePage *page = f->open(f->save(f->address));
        QVERIFY(f->opened());
        const QString before = f->headline();
        QVERIFY(before == "전원 꺼짐" || before == "전원 끄는 중");
        QVERIFY(f->panel()->powerButton()->hasTap());
        f->newCommands();

        press(f->panel()->powerButton());
        QCOMPARE(page->state().pendingPower, std::optional<bool>(true));
        QCOMPARE(f->headline(), QStringLiteral("켜는 중…"));
        QVERIFY(!f->panel()->powerButton()->hasTap());
        QVERIFY(!f->panel()->powerButton()->isEnabled());
        QTRY_COMPARE(f->log.commands().mid(4), QStringList{"SWPZ"});
        // The order's answer (the simulator turning on) lights the panel; the headline
        // waits for a poll.
        QTRY_VERIFY(f->panel()->inputs().powerOn);
        QCOMPARE(f->headline(), QStringLiteral("켜는 중…"));
        QCOMPARE(f->headlineColor(), kGreen);
        QVERIFY(!f->panel()->powerButton()->hasTap());

        ClockProbe::advance(6s);
        f->tick();
        if (equipmentTurnsOn) {
            QVERIFY(!page->state().pendingPower);
            QCOMPARE(f->headline(), QStringLiteral("전원 켜는 중"));
            QCOMPARE(f->headlineColor(), kGreen);
            QVERIFY(f->panel()->powerButton()->hasTap());
            return;
        }
        QCOMPARE(page->state().pendingPower, std::optional<bool>(true));
        QCOMPARE(f->headline(), QStringLiteral("켜는 중…"));
        QCOMPARE(f->headlineColor(), kOnSurfaceVariant);
        ClockProbe::advance(1s);
        f->tick();
        QVERIFY(!page->state().pendingPower);
        QCOMPARE(f->headline(), before);
        QVERIFY(f->panel()->powerButton()->hasTap());
        QVERIFY(page->snackbar()->text().isEmpty());
    }

    // Powered, the button orders off; "끄는 중…" until a poll shows anything but 1 or 2.
    void powerPressedWhileOn() {
        QVERIFY(f->startSim({"--power", "on", "--power-delay", "600000"}));
        DevicePage *page = f->open(f->save(f->address));
        QVERIFY(f->opened());
        f->newCommands();
        press(f->panel()->powerButton());
        QCOMPARE(page->state().pendingPower, std::optional<bool>(false));
        QCOMPARE(f->headline(), QStringLiteral("끄는 중…"));
        QTRY_COMPARE(f->log.commands().mid(4), QStringList{"SWFZ"});
        f->tick();
        QVERIFY(!page->state().pendingPower);
        QCOMPARE(f->headline(), QStringLiteral("전원 끄는 중"));
    }

    // The headline, its colour, the explanation and the panel for each kind of answer.
    void headline_data() {
        QTest::addColumn<QStringList>("simArgs"); // empty: nothing listens
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<bool>("powerOn");
        QTest::newRow("on") << QStringList{"--power", "on"} << "전원 켜짐" << kGreen << "" << true;
        QTest::newRow("off") << QStringList{"--power", "off"} << "전원 꺼짐" << kOnSurfaceVariant
                             << "" << false;
        QTest::newRow("state 1") << fixedStatus("SWs00181812300150Z") << "전원 켜는 중" << kGreen
                                 << "" << true;
        QTest::newRow("state 3") << fixedStatus("SWs00300812300000Z") << "전원 끄는 중"
                                 << kOnSurfaceVariant << "" << false;
        QTest::newRow("state 0") << fixedStatus("SWs00000002300000Z") << "전원 알 수 없음"
                                 << kOnSurfaceVariant << "" << false;
        QTest::newRow("a version but no status")
            << QStringList{"--status-504", "SRsZ"} << "장비 응답 없음" << kAmber << kRs232 << false;
        QTest::newRow("neither") << QStringList{} << "QX7D 연결 안 됨" << kError << kWifiHint
                                 << false;
    }
    void headline() {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, explanation);
        QString address = closedAddress();
        if (!simArgs.isEmpty()) {
            QVERIFY(f->startSim(simArgs));
            address = f->address;
        }
        DevicePage *page = f->open(f->save(address));
        QTEST(f->headline(), "headline");
        QTEST(f->headlineColor(), "colour");
        QLabel *why = f->probe().explanation();
        QCOMPARE(why->isVisibleTo(page), !explanation.isEmpty());
        if (!explanation.isEmpty())
            QCOMPARE(why->text(), explanation);
        QTEST(f->panel()->inputs().powerOn, "powerOn");

        // Without a status the panel is dark, shows dashes and takes no press.
        const bool status = page->state().lastStatus.has_value();
        const QStringList dashes{"---", "-.--", "----"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f->panel()->readoutRow(i)->text() == dashes[i], !status);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(f->panel()->channelButton(i)->hasTap(), status);
        QCOMPARE(f->panel()->powerButton()->hasTap(), status);
        if (!status) {
            QCOMPARE(f->panel()->inputs().activeMask, qint64(0));
            QCOMPARE(f->panel()->inputs().useMask, qint64(0));
            QVERIFY(!f->panel()->inputs().dataOn);
        }
        QCOMPARE(f->probe().legend()->text(),
                 QStringLiteral("검은 버튼으로 채널을 켜고 끕니다 · 초록 테 = 켜 둔 채널 · DATA "
                                "아래 버튼 = 전원"));
    }

    // Every row of the details, and when the way to the setup screen is open.
    void details_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("savedVersion");
        QTest::addColumn<QStringList>("values"); // 기기 to 공유기, in order
        QTest::addColumn<QString>("remoteNote");
        QTest::addColumn<bool>("changeNetwork");
        const QString note =
            QStringLiteral("같은 Wi-Fi에서 한 번 연결되면 등록됩니다 (QX7D 프로그램 0.3.0 이상)");
        QTest::newRow("stored network named")
            << true << QStringList{"--router", "Hall 2.4G"} << "qx7d-hall"
            << ""
            << "2.0.0" << QStringList{"qx7d-hall", "@",          "직접 (같은 Wi-Fi)", "등록 안 됨",
                                      "2.1.0",     QX7D_VERSION, "Hall 2.4G"}
            << note << true;
        QTest::newRow("no network stored, registered for outside")
            << true << QStringList{} << "qx7d-hall"
            << "0a1b2c3d4e5f"
            << "2.0.0" << QStringList{"qx7d-hall", "@",          "직접 (같은 Wi-Fi)", "등록됨",
                                      "2.1.0",     QX7D_VERSION, "저장 안 됨"}
            << "" << true;
        QTest::newRow("stored network not read yet, no name, empty version")
            << true << QStringList{"--status-504", "SR@WZ", "--version", ""} << ""
            << ""
            << ""
            << QStringList{"QX7D", "@", "직접 (같은 Wi-Fi)", "등록 안 됨", "-", QX7D_VERSION, "-"}
            << note << true;
        QTest::newRow("no answer")
            << false << QStringList{} << "qx7d-hall"
            << ""
            << "2.0.0"
            << QStringList{"qx7d-hall", "@", "-", "등록 안 됨", "2.0.0", QX7D_VERSION, "-"} << note
            << false;
    }
    void details() {
        QFETCH(bool, listening);
        QFETCH(QStringList, simArgs);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, savedVersion);
        QFETCH(QStringList, values);
        QFETCH(QString, remoteNote);
        QFETCH(bool, changeNetwork);
        QString address = closedAddress();
        if (listening) {
            QVERIFY(f->startSim(simArgs));
            address = f->address;
        }
        const SavedDevicePtr d = f->save(address, name, savedVersion);
        if (!key.isEmpty())
            QCoro::waitFor(f->store->setKey(d, key));
        f->open(d);
        const QList<DeviceDetailRow *> rows = f->probe().details()->rows();
        QStringList labels, shown;
        for (DeviceDetailRow *row : rows) {
            labels << row->label();
            shown << row->value();
        }
        QCOMPARE(labels, (QStringList{"기기", "주소", "연결", "밖에서 제어", "QX7D 프로그램",
                                      "앱 버전", "공유기"}));
        values[1] = address;
        QCOMPARE(shown, values);
        QCOMPARE(rows[3]->note(), remoteNote);
        QStringList remoteTexts; // what the row shows
        for (QLabel *label : rows[3]->findChildren<QLabel *>())
            if (label->isVisibleTo(rows[3]))
                remoteTexts << label->text();
        remoteTexts.sort();
        QStringList expectedTexts{"밖에서 제어", values[3]};
        if (!remoteNote.isEmpty())
            expectedTexts << remoteNote;
        expectedTexts.sort();
        QCOMPARE(remoteTexts, expectedTexts);
        QCOMPARE(f->probe().details()->changeNetworkRow()->isEnabled(), changeNetwork);
    }

    // "공유기 바꾸기" opens the setup screen for the bridge's address over this screen;
    // its "첫 화면으로" closes both.
    void changeNetworkOpensTheSetupScreen() {
        SetupPage::rescanPause = 10ms;
        // The screen's router, as the setup screen opened from it takes it over.
        f->router = LinkRouter::make({.routersBusyWait = 10ms});
        QVERIFY(f->startSim({"--router", "QX7D-Home"}));
        DevicePage *page = f->open(f->save(f->address));
        ListRow *row = f->probe().details()->changeNetworkRow();
        QTest::mouseClick(row, Qt::LeftButton);
        auto *setup = qobject_cast<SetupPage *>(f->stack->top());
        QVERIFY(setup);
        QVERIFY(!setup->isNewBridge());
        QCOMPARE(setup->topBar()->title(), QStringLiteral("공유기 바꾸기"));
        QTRY_VERIFY(setup->state().contacted);
        QVERIFY(f->log.commands().endsWith("SR@WZ"));
        SetupPageProbe(setup).form()->passwordField()->lineEdit()->setText("password1");
        QCoro::waitFor(setup->save());
        QVERIFY(setup->state().saved);
        QTest::mouseClick(SetupPageProbe(setup).homeButton(), Qt::LeftButton);
        QCOMPARE(f->stack->count(), 1);
        QCOMPARE(f->stack->top(), f->first);
        QVERIFY(page->isClosed());
    }

    // Each status lights the DATA lamp; each delay puts it out when it ends, so a
    // second status inside the delay does not keep it lit longer.
    void dataLampBlink() {
        QVERIFY(f->startSim());
        ScreenTimes times = manualTimes();
        times.dataBlink = 600ms;
        DevicePage *page = f->open(f->save(f->address), times);
        QVERIFY(page->state().dataBlink);
        QVERIFY(f->panel()->inputs().dataOn);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().dataBlink, 5000);
        QVERIFY(!f->panel()->inputs().dataOn);

        const DeviceStatus status = *page->state().lastStatus;
        page->applied(status);
        QVERIFY(f->panel()->inputs().dataOn);
        QTest::qWait(300);
        page->applied(status);
        QElapsedTimer second;
        second.start();
        QVERIFY(page->state().dataBlink);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().dataBlink, 5000);
        // The first delay ended it, well before the second one's end.
        QVERIFY2(second.elapsed() < 600, qPrintable(QString::number(second.elapsed())));
        QVERIFY(!f->panel()->inputs().dataOn);
        // No status, no lamp.
        page->applied(std::nullopt);
        QVERIFY(!page->state().dataBlink);
    }

    // A screen reader hears the headline as one text (a label, which announces a change
    // of its text), each detail as "label, value", and the icon actions by their Korean
    // names.
    void accessibility() {
        QVERIFY(f->startSim({"--power", "off", "--power-delay", "600000"}));
        DevicePage *page = f->open(f->save(f->address));
        QAccessibleInterface *headline =
            QAccessible::queryAccessibleInterface(f->probe().headline());
        QCOMPARE(headline->role(), QAccessible::StaticText);
        QCOMPARE(headline->text(QAccessible::Name), QStringLiteral("전원 꺼짐"));

        press(f->panel()->powerButton());
        QCOMPARE(headline->text(QAccessible::Name), QStringLiteral("켜는 중…"));
        QTRY_COMPARE(f->log.commands().count("SWPZ"), 1);
        f->tick();
        QCOMPARE(headline->text(QAccessible::Name), QStringLiteral("전원 켜는 중"));
        QCOMPARE(headline->childCount(), 0);

        for (DeviceDetailRow *row : f->probe().details()->rows()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
            QCOMPARE(a->role(), QAccessible::StaticText);
            QCOMPARE(a->text(QAccessible::Name), row->label() + ", " + row->value());
            QCOMPARE(a->childCount(), 0);
        }
        QAccessibleInterface *address =
            QAccessible::queryAccessibleInterface(f->probe().details()->rows().at(1));
        QCOMPARE(address->text(QAccessible::Name), "주소, " + f->address);

        const QStringList actions{"별명", "목록에서 지우기"};
        const QStringList objects{"renameAction", "removeAction"};
        for (int i = 0; i < 2; ++i) {
            auto *button = page->topBar()->findChild<QToolButton *>(objects[i]);
            QVERIFY(button);
            QCOMPARE(button->toolTip(), actions[i]);
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(a->role(), QAccessible::Button);
            QCOMPARE(a->text(QAccessible::Name), actions[i]);
        }
        QAccessibleInterface *change =
            QAccessible::queryAccessibleInterface(f->probe().details()->changeNetworkRow());
        QCOMPARE(change->role(), QAccessible::Button);
        QCOMPARE(change->text(QAccessible::Name), QStringLiteral("공유기 바꾸기"));
        QVERIFY(!change->state().disabled);
        QVERIFY(change->actionInterface());
    }

    // From the keyboard: the power button, disabled while its order is pending, gets
    // the focus back once a poll has confirmed the order, and nothing else took it
    // meanwhile.
    void keyboardFocusReturnsToThePowerButton() {
        QVERIFY(f->startSim({"--power", "off", "--power-delay", "600000"}));
        DevicePage *page = f->open(f->save(f->address));
        f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        PanelPushButton *power = f->panel()->powerButton();
        power->setFocus(Qt::TabFocusReason);
        QTest::keyClick(power, Qt::Key_Space);
        QVERIFY(page->state().pendingPower);
        QVERIFY(!power->isEnabled());
        QCOMPARE(QApplication::focusWidget(), page);
        QTRY_COMPARE(f->log.commands().count("SWPZ"), 1);
        f->tick();
        QVERIFY(!page->state().pendingPower);
        QCOMPARE(QApplication::focusWidget(), power);
    }

    // The column stays centred and at most 520 wide, and scrolls when the window is low.
    void columnIsCentredAndScrolls() {
        QVERIFY(f->startSim());
        DevicePage *page = f->open(f->save(f->address));
        f->window->resize(900, 400);
        f->stack->resize(f->window->size());
        QTest::qWait(0);
        QWidget *column = page->findChild<QWidget *>("column");
        QVERIFY(column);
        QCOMPARE(column->width(), 520);
        const int left = column->mapTo(page, QPoint(0, 0)).x();
        QVERIFY(qAbs(left + 260 - page->width() / 2) <= 20);
        auto *scroll = page->findChild<QScrollArea *>();
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }
};

QTEST_MAIN(TestDevicePage)
#include "tst_device_page.moc"
