// Which options qx7d refuses before it needs a display: its own and Qt's are taken, with
// one dash or two and the value that follows; anything else is told.
#include "app_options.h"

#include <QTest>
#include <vector>

class TestAppOptions : public QObject {
    Q_OBJECT

private slots:
    void unknownOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("unknown"); // empty: none
        const QByteArray none;
        QTest::newRow("nothing") << QStringList{} << none;
        QTest::newRow("its own") << QStringList{"--tray"} << none;
        QTest::newRow("Qt's, with a value") << QStringList{"--style", "fusion"} << none;
        QTest::newRow("Qt's, one dash") << QStringList{"-platform", "offscreen"} << none;
        QTest::newRow("Qt's, with =") << QStringList{"-style=fusion", "-reverse"} << none;
        QTest::newRow("a session restored") << QStringList{"-session", "1a2b"} << none;
        QTest::newRow("a value that looks like an option")
            << QStringList{"-qwindowtitle", "--bogus"} << none;
        QTest::newRow("an argument that is no option") << QStringList{"notes.txt"} << none;
        QTest::newRow("unknown") << QStringList{"--bogus"} << QByteArray("--bogus");
        QTest::newRow("unknown, short") << QStringList{"-x"} << QByteArray("-x");
        QTest::newRow("unknown after Qt's")
            << QStringList{"--style", "fusion", "--trya"} << QByteArray("--trya");
        QTest::newRow("unknown with a value")
            << QStringList{"--colour=red"} << QByteArray("--colour");
        QTest::newRow("a flag of Qt's given a value")
            << QStringList{"-reverse=1"} << QByteArray("-reverse");
        QTest::newRow("its own, misspelt") << QStringList{"--verison"} << QByteArray("--verison");
    }

    void unknownOption() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, unknown);
        std::vector<QByteArray> bytes{QByteArray("qx7d")};
        for (const QString &argument : arguments)
            bytes.push_back(argument.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        const std::optional<QByteArray> found = appUnknownOption(int(argv.size()), argv.data());
        QCOMPARE(found.value_or(QByteArray()), unknown);
    }
};

QTEST_GUILESS_MAIN(TestAppOptions)
#include "tst_app_options.moc"
