// The answer to --help as a message box shows it on Windows: paragraphs and the rows of
// its tables each on one line, for the box to wrap, and nothing of the help lost.

#include "answer_reflow.h"

#include <QProcess>
#include <QTest>

class TestAnswerReflow : public QObject {
    Q_OBJECT

private slots:
    void reflowed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reflowed");
        QTest::newRow("a paragraph") << "The QX7D application: the saved\nbridges and their panels."
                                     << "The QX7D application: the saved bridges and their panels.";
        QTest::newRow("paragraphs") << "one\ntwo\n\nthree"
                                    << "one two\n\nthree";
        QTest::newRow("a row") << "  devices.json             the saved bridges"
                               << "devices.json: the saved bridges";
        QTest::newRow("rows") << "files:\n  a.json   the first\n  b.json   the second"
                              << "files:\na.json: the first\nb.json: the second";
        QTest::newRow("a row's text on two lines")
            << "  --quit      asks it to close; exit status 0 once none\n"
               "              runs, 1 while it still runs"
            << "--quit: asks it to close; exit status 0 once none runs, 1 while it still runs";
        QTest::newRow("a name as wide as its column")
            << "  QX7D_SCAN_RESOLVER_PORT_LONGER\n                           their port"
            << "QX7D_SCAN_RESOLVER_PORT_LONGER: their port";
        QTest::newRow("one space inside a row's name") << "  -h, --help  this text"
                                                       << "-h, --help: this text";
        QTest::newRow("a version") << "qx7d 0.3.9"
                                   << "qx7d 0.3.9";
    }

    void reflowed() {
        QFETCH(QString, text);
        QFETCH(QString, reflowed);
        QCOMPARE(answerReflowed(text), reflowed);
    }

    // The application's own help: every row on a line of its own, no line begins with
    // padding, and every word is still there.
    void theApplicationsHelp() {
        QProcess qx7d;
        qx7d.start(QStringLiteral(QX7D_APP_PATH), {QStringLiteral("--help")});
        QVERIFY(qx7d.waitForFinished(30000));
        QCOMPARE(qx7d.exitCode(), 0);
        const QString help = QString::fromUtf8(qx7d.readAllStandardOutput()).trimmed();
        const QString box = answerReflowed(help);
        for (const QString &line : box.split(u'\n'))
            QVERIFY2(!line.startsWith(u' '), qPrintable(line));
        QVERIFY(box.contains(QStringLiteral("\ndevices.json: the saved bridges\n")));
        QVERIFY(box.contains(QStringLiteral("\nQX7D_SETUP_ADDRESS: a new bridge in setup mode, "
                                            "for the application's Wi-Fi setup (now ")));
        const auto words = [](const QString &text) {
            return text.split(QRegularExpression(QStringLiteral("[\\s:]+")), Qt::SkipEmptyParts);
        };
        QCOMPARE(words(box), words(help));
    }
};

QTEST_GUILESS_MAIN(TestAnswerReflow)
#include "tst_answer_reflow.moc"
