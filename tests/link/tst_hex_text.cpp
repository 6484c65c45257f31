/*
 * Checks the conversion between text and the hex digits of its UTF-8 bytes, in both directions.
 * Hex is written in upper case but read in either case, and a pair that is not hex makes the whole
 * reading fail.
 */
#include "link/hex_text.h"

#include <QTest>

class TestHexText : public QObject {
    Q_OBJECT
private slots:
    void toHex_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("ascii") << QStringLiteral("AB") << QStringLiteral("4142");
        QTest::newRow("two-byte utf-8") << QStringLiteral("\u00E9") << QStringLiteral("C3A9");
        QTest::newRow("empty") << QString() << QString();
        // Each byte takes two digits, so a tab is "09" and not "9".
        QTest::newRow("byte below 0x10") << QStringLiteral("\t") << QStringLiteral("09");
        QTest::newRow("hangul") << QStringLiteral("\uD55C") << QStringLiteral("ED959C");
        QTest::newRow("comma and space") << QStringLiteral("a, b") << QStringLiteral("612C2062");
    }
    void toHex() {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        // The leading :: is needed because the test method of the same name hides the free
        // function.
        QCOMPARE(::toHex(text), hex);
    }

    void fromHex_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("4142") << QStringLiteral("AB");
        QTest::newRow("two-byte utf-8") << QStringLiteral("C3A9") << QStringLiteral("\u00E9");
        QTest::newRow("lower case digits") << QStringLiteral("c3a9") << QStringLiteral("\u00E9");
        // The digit left over is dropped, which leaves the byte C3. That is the start of an
        // unfinished UTF-8 sequence, so it decodes to U+FFFD, yet ok stays true.
        QTest::newRow("odd length, malformed") << QStringLiteral("C3A") << QStringLiteral("\uFFFD");
        QTest::newRow("one digit") << QStringLiteral("4") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("round trip hangul")
            << QStringLiteral("ED959CEAB5AD") << QStringLiteral("\uD55C\uAD6D");
    }
    void fromHex() {
        QFETCH(QString, hex);
        QFETCH(QString, text);
        // Starts as false, so the test passes only if fromHex sets it.
        bool ok = false;
        QCOMPARE(::fromHex(hex, &ok), text);
        QVERIFY(ok);
    }

    void fromHexRejectsNonHexPair() {
        // Starts as true for the opposite reason. The valid pair 41 must not survive either: the
        // result is empty, not "A".
        bool ok = true;
        QCOMPARE(::fromHex(u"41G2", &ok), QString());
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TestHexText)
#include "tst_hex_text.moc"
