/*
 * Checks the regular expressions for the bridge's answers one row at a time. Each row of
 * match_data() holds a function that returns a pattern, an answer, whether the two must match, and
 * the text expected in the first capture group. match() then runs once per row, calls the function
 * and compares the outcome.
 */
#include "link/answer_patterns.h"

#include <QTest>

using Pattern = const QRegularExpression &(*)();
// Lets the function pointer travel through a test data column, which QFETCH needs in order to hand
// it back as a Pattern.
Q_DECLARE_METATYPE(Pattern)

class TestAnswerPatterns : public QObject {
    Q_OBJECT
private slots:
    void match_data() {
        QTest::addColumn<Pattern>("pattern");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("group1");

        using namespace AnswerPatterns;
        // Rows that expect no match leave the group out, because match() does not look at it for
        // them.
        auto row = [](const char *name, Pattern p, const QString &answer, bool matches,
                      const QString &group = {}) {
            QTest::newRow(name) << p << answer << matches << group;
        };
        row("version", &version, QStringLiteral("SW@Vqx7d 1.2.3Z"), true, QStringLiteral("1.2.3"));
        row("version empty text", &version, QStringLiteral("SW@Vqx7d Z"), true, QString());
        row("version without space", &version, QStringLiteral("SW@Vqx7dZ"), false);
        // A plain $ in a regular expression also matches before a final line break, so this row
        // demands a stricter end.
        row("version then line break", &version, QStringLiteral("SW@Vqx7d 1Z\n"), false);
        row("version with line break inside", &version, QStringLiteral("SW@Vqx7d 1\n2Z"), false);
        row("version with carriage return", &version, QStringLiteral("SW@Vqx7d 1\r2Z"), false);
        // Only the last Z ends the answer: "1ZZ" gives "1Z", so a version may itself contain a Z.
        row("version greedy", &version, QStringLiteral("SW@Vqx7d 1ZZ"), true, QStringLiteral("1Z"));
        row("version wrong case", &version, QStringLiteral("SW@VQX7D 1Z"), false);
        row("name", &name, QStringLiteral("SW@NQX7D-1A2BZ"), true, QStringLiteral("QX7D-1A2B"));
        row("name empty", &name, QStringLiteral("SW@NZ"), false);
        row("name Latin-1", &name, QStringLiteral("SW@N\u00E9\u00FFZ"), true,
            QStringLiteral("\u00E9\u00FF"));
        row("key", &key, QStringLiteral("SW@KQX7D-00AF,0123456789abZ"), true,
            QStringLiteral("0123456789ab"));
        row("key upper-case digit", &key, QStringLiteral("SW@KQX7D-00AF,0123456789aBZ"), false);
        row("key lower-case word digits", &key, QStringLiteral("SW@KQX7D-00af,0123456789abZ"),
            false);
        row("key 11 digits", &key, QStringLiteral("SW@KQX7D-00AF,0123456789aZ"), false);
        row("wifi", &wifi, QStringLiteral("SW@I3,connected to LabZ"), true, QStringLiteral("3"));
        row("wifi two digits", &wifi, QStringLiteral("SW@I12,xZ"), false);
        row("wifi empty text", &wifi, QStringLiteral("SW@I0,Z"), true, QStringLiteral("0"));
        // U+0663 is a digit in Unicode but not one of 0 to 9, and must not count as one.
        row("wifi non-ascii digit", &wifi, QStringLiteral("SW@I\u0663,xZ"), false);
        row("saved router", &savedRouter, QStringLiteral("SW@W4142Z"), true,
            QStringLiteral("4142"));
        row("saved router none", &savedRouter, QStringLiteral("SW@WZ"), true, QString());
        row("saved router lower case", &savedRouter, QStringLiteral("SW@W4a42Z"), false);
        row("routers first", &routersFirst, QStringLiteral("SW@L3,41Z"), true, QStringLiteral("3"));
        row("routers first no name", &routersFirst, QStringLiteral("SW@L0,Z"), true,
            QStringLiteral("0"));
        row("routers first busy", &routersFirst, QStringLiteral("SW@LbZ"), false);
        // Group 1 is the text after the comma here, while in routersFirst it is the digit before
        // it.
        row("routers next", &routersNext, QStringLiteral("SW@L7,4142Z"), true,
            QStringLiteral("4142"));
        row("routers next no number", &routersNext, QStringLiteral("SW@L,41Z"), false);
    }

    void match() {
        QFETCH(Pattern, pattern);
        QFETCH(QString, answer);
        QFETCH(bool, matches);
        QFETCH(QString, group1);
        const auto m = pattern().match(answer);
        QCOMPARE(m.hasMatch(), matches);
        if (matches)
            QCOMPARE(m.captured(1), group1);
    }
};

QTEST_GUILESS_MAIN(TestAnswerPatterns)
#include "tst_answer_patterns.moc"
