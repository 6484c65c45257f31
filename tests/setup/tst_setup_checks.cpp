// What a save checks before anything is sent, and exactly what reaches the bridge: the
// limits count bytes of UTF-8, the name is trimmed, the password is sent as typed.

#include "setup_fixture.h"
#include "widgets/message_card.h"

namespace {

const QString kNoName = QStringLiteral("공유기를 고르거나 이름을 넣어 주세요.");
const QString kNameTooLong = QStringLiteral("공유기 이름이 너무 깁니다.");
const QString kBadPassword =
    QStringLiteral("비밀번호는 8자에서 64자 사이입니다. 비밀번호가 없는 공유기는 비워 둡니다.");

QString repeated(const QString &piece, int times) {
    return piece.repeated(times);
}

} // namespace

class TestSetupChecks : public QObject {
    Q_OBJECT

    std::unique_ptr<SetupFixture> f;

    QStringList saves() const {
        QStringList found;
        for (const QString &command : f->log.commands())
            if (command.startsWith(QStringLiteral("SW@W")))
                found << command;
        return found;
    }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    void init() {
        f = std::make_unique<SetupFixture>();
        QVERIFY(f->startSim({"--survey-busy", "0"}));
    }

    void cleanup() { f.reset(); }

    // Names are typed under manual entry; passwords go with the listed "Cafe-5G".
    void limits_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");        // empty: sent
        const QString hangul = QStringLiteral("가"); // 3 bytes
        const QString eight = QStringLiteral("abcdefgh");
        QTest::newRow("name of 32 ASCII letters") << true << repeated("n", 32) << eight << "";
        QTest::newRow("name of 33 ASCII letters")
            << true << repeated("n", 33) << eight << kNameTooLong;
        QTest::newRow("name of 10 Hangul syllables (30 bytes)")
            << true << repeated(hangul, 10) << eight << "";
        QTest::newRow("name of 11 Hangul syllables (33 bytes)")
            << true << repeated(hangul, 11) << eight << kNameTooLong;
        QTest::newRow("no name typed") << true << "" << eight << kNoName;
        QTest::newRow("only spaces typed") << true << "   " << eight << kNoName;
        QTest::newRow("password of 7 ASCII letters")
            << false << "" << repeated("p", 7) << kBadPassword;
        QTest::newRow("password of 8 ASCII letters") << false << "" << repeated("p", 8) << "";
        QTest::newRow("password of 64 ASCII letters") << false << "" << repeated("p", 64) << "";
        QTest::newRow("password of 65 ASCII letters")
            << false << "" << repeated("p", 65) << kBadPassword;
        QTest::newRow("password of 3 Hangul syllables (9 bytes)")
            << false << "" << repeated(hangul, 3) << "";
        QTest::newRow("password of 22 Hangul syllables (66 bytes)")
            << false << "" << repeated(hangul, 22) << kBadPassword;
        QTest::newRow("empty password (open network)") << false << ""
                                                       << ""
                                                       << "";
        // The name is checked first.
        QTest::newRow("long name and short password")
            << true << repeated("n", 33) << QStringLiteral("short") << kNameTooLong;
    }

    void limits() {
        QFETCH(bool, manual);
        QFETCH(QString, typedName);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        if (manual) {
            QVERIFY(f->choose(SetupPage::manualEntry));
            commitText(f->nameEdit(), typedName);
        } else {
            QVERIFY(f->choose(QStringLiteral("Cafe-5G")));
        }
        commitText(f->passwordEdit(), password);
        QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);

        if (!refusal.isEmpty()) {
            // Refused on the spot: nothing under way, nothing sent.
            QVERIFY(!page->state().busy);
            QCOMPARE(page->state().message, refusal);
            QVERIFY(page->state().messageBad);
            QVERIFY(f->probe().message()->isVisibleTo(page));
            QCOMPARE(f->probe().message()->text(), refusal);
            QVERIFY(f->form()->isVisibleTo(page));
            QCOMPARE(saves(), QStringList());
            return;
        }
        QVERIFY(f->idle());
        QVERIFY(page->state().saved);
        const QString name = manual ? typedName : QStringLiteral("Cafe-5G");
        QCOMPARE(saves(), QStringList{saveCommand(name, password)});
    }

    // The name loses the spaces around it; the password keeps every character, spaces
    // at either end and the characters a URL or the command would trip over included.
    void exactTextReachesTheBridge_data() {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentName");
        QTest::newRow("spaces, symbols and Hangul")
            << QStringLiteral("  카페 Wi-Fi 2층 \t") << QStringLiteral("  a&b%c+d#e\"f,g 비번  ")
            << QStringLiteral("카페 Wi-Fi 2층");
        QTest::newRow("percent forms and a Z")
            << QStringLiteral(" 100%25 Z ") << QStringLiteral("%41%2C+Z&q=SR@VZ ")
            << QStringLiteral("100%25 Z");
    }

    void exactTextReachesTheBridge() {
        QFETCH(QString, typedName);
        QFETCH(QString, password);
        QFETCH(QString, sentName);
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        QVERIFY(f->choose(SetupPage::manualEntry));
        commitText(f->nameEdit(), typedName);
        commitText(f->passwordEdit(), password);
        QCOMPARE(f->passwordEdit()->text(), password);
        const qsizetype before = f->log.commands().size();
        QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);
        QVERIFY(f->idle());
        QVERIFY(page->state().saved);
        // One request, and nothing else.
        QCOMPARE(f->log.commands().mid(before), QStringList{saveCommand(sentName, password)});
        // The bridge stored the name as sent.
        QCOMPARE(QCoro::waitFor(f->router->link(f->address).savedRouter()), sentName);
    }
};

QTEST_MAIN(TestSetupChecks)
#include "tst_setup_checks.moc"
