// Pictures of the device screen in its main situations, written into the build
// folder's screenshots directory for a person to look at.

#include "device_fixture.h"
#include "panel/seg_row.h"

#include <QImage>

// Each data row runs through the same path: start a simulated bridge if the row has arguments for
// one, save it, open its screen, perhaps press a button, check the headline, then write the
// picture. The picture is only checked for loading and size; its look is not compared with
// anything. The fixture is built anew for each row, so no row sees another's bridge or store.
class TestDeviceScreenshot : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceFixture> f;

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }
    void init() { f = std::make_unique<DeviceFixture>(); }
    void cleanup() { f.reset(); }

    void screens_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("simArgs"); // empty: nothing listens
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("headline");
        QTest::newRow("powered") << "device-powered.png"
                                 << QStringList{"--use", "85", "--router", "우리집 Wi-Fi"} << ""
                                 << "전원 켜짐";
        QTest::newRow("turning on")
            << "device-turning-on.png"
            << QStringList{"--power", "off", "--power-delay", "600000", "--use", "85"} << "power"
            << "켜는 중…";
        QTest::newRow("pending channel")
            << "device-pending-channel.png" << QStringList{"--use", "85", "--silent", "SWf*"}
            << "channel"
            << "전원 켜짐";
        QTest::newRow("equipment silent")
            << "device-equipment-silent.png" << QStringList{"--status-504", "SRsZ"} << ""
            << "장비 응답 없음";
        QTest::newRow("no answer") << "device-no-answer.png" << QStringList{} << ""
                                   << "QX7D 연결 안 됨";
    }
    void screens() {
        QFETCH(QString, file);
        QFETCH(QStringList, simArgs);
        QFETCH(QString, action);
        // Stays in use for the row without arguments, so its screen polls a port that nobody
        // answers.
        QString address = closedAddress();
        if (!simArgs.isEmpty()) {
            QVERIFY(f->startSim(simArgs));
            address = f->address;
        }
        const SavedDevicePtr d = f->save(address, "qx7d-1f");
        QCoro::waitFor(f->store->rename(d, QStringLiteral("1층 음향실")));
        f->open(d);
        if (action == "power") {
            press(f->panel()->powerButton());
            // The headline is read only after the panel counts the power as on.
            QTRY_VERIFY(f->panel()->inputs().powerOn);
        } else if (action == "channel") {
            // 0x85 has bits 0, 2 and 7 set, so this press asks for 0x87, an order the silenced
            // SWf* leaves pending.
            press(f->panel()->channelButton(1));
        }
        // A mismatch returns here, before a picture is written.
        QTEST(f->headline(), "headline");
        const QString path = f->screenshot(file);
        QImage image(path);
        QVERIFY(!image.isNull());
        // Pixels equal the window's logical size only at a device pixel ratio of 1.
        QCOMPARE(image.size(), f->window->size());
    }
};

QTEST_MAIN(TestDeviceScreenshot)
#include "tst_device_screenshot.moc"
