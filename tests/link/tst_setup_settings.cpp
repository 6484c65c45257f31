// Where a new bridge is reached: the access point's address unless the environment
// names another. Only the setting is read here; nothing is sent.

#include "link/setup_settings.h"

#include <QTest>

class TestSetupSettings : public QObject {
    Q_OBJECT

private slots:
    void accessPointAddress_data() {
        QTest::addColumn<std::optional<QByteArray>>("variable"); // none: unset
        QTest::addColumn<QString>("address");
        QTest::newRow("unset") << std::optional<QByteArray>() << "192.168.36.1";
        QTest::newRow("empty") << std::optional<QByteArray>("") << "192.168.36.1";
        QTest::newRow("blank") << std::optional<QByteArray>("  ") << "192.168.36.1";
        QTest::newRow("loopback with port")
            << std::optional<QByteArray>("127.0.0.1:8080") << "127.0.0.1:8080";
        QTest::newRow("spaces around") << std::optional<QByteArray>(" 127.0.0.2 ") << "127.0.0.2";
    }

    void accessPointAddress() {
        QFETCH(std::optional<QByteArray>, variable);
        QFETCH(QString, address);
        if (variable)
            qputenv("QX7D_SETUP_ADDRESS", *variable);
        else
            qunsetenv("QX7D_SETUP_ADDRESS");
        QCOMPARE(SetupSettings::accessPointAddress(), address);
    }
};

QTEST_GUILESS_MAIN(TestSetupSettings)
#include "tst_setup_settings.moc"
