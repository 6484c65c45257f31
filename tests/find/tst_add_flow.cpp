// Adding a bridge by its address from the home screen, against simulated bridges on
// loopback: the dialog, what is asked of the bridge, what is stored, what is said.

#include "find/add_flow.h"
#include "find_fixture.h"
#include "home_page_probe.h"
#include "link/qx7d.h"
#include "qx7d_app.h"
#include "qx7d_probe.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "snackbar_probe.h"

#include <QAccessible>
#include <QLabel>
#include <QtTest>

class TestAddFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<FindFixture> _f;

    // Starts the flow, types into its field and closes the dialog the given way.
    QCoro::Task<void> add(const QString &typed, const QString &how = QStringLiteral("accept")) {
        auto flow = _f->home->addByAddress();
        ModalDialog *dialog = _f->dialog();
        if (!dialog) {
            qWarning("no dialog");
            return flow;
        }
        FindFixture::type(typed);
        if (how == "accept")
            QTest::mouseClick(FindFixture::button(dialog, QStringLiteral("추가")), Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (how == "cancel")
            QTest::mouseClick(FindFixture::button(dialog, QStringLiteral("취소")), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == "outside")
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        return flow;
    }

    static QByteArray storeOf(const QString &ip, const QString &name, const QString &version) {
        return QStringLiteral(R"([{"ip":"%1","name":"%2","nick":"","version":"%3","key":""}])")
            .arg(ip, name, version)
            .toUtf8();
    }

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        // Bridges that learn their key get a cloud identity; their relay stays on loopback.
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
        qputenv("QX7D_RELAY_PORT", "9");
    }

    void init() {
        Qx7dProbe::resetTables();
        _f = std::make_unique<FindFixture>();
        QVERIFY(_f->make());
    }

    void cleanup() {
        _f.reset();
        QTest::qWait(0);
    }

    // The dialog as it opens: title, label, hint, an empty focused field asking for
    // URL-style input, and its two actions in order.
    void dialogAsItOpens() {
        auto flow = _f->home->addByAddress();
        ModalDialog *dialog = _f->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("주소로 추가"));
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(edit);
        QVERIFY(dialog->isAncestorOf(edit));
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edit->placeholderText(), QStringLiteral("192.168.0.80"));
        QCOMPARE(edit->accessibleName(), QStringLiteral("QX7D 주소"));
        QVERIFY(edit->inputMethodHints() & Qt::ImhUrlCharactersOnly);
        QStringList actions;
        for (auto *b : dialog->findChildren<QPushButton *>())
            actions << b->text();
        QCOMPARE(actions, (QStringList{"취소", "추가"}));
        QTest::keyClick(edit, Qt::Key_Escape);
        QCoro::waitFor(flow);

        // Opened again, the field starts empty once more.
        auto again = _f->home->addByAddress();
        FindFixture::type(QStringLiteral("10.0.0.1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoro::waitFor(again);
        auto third = _f->home->addByAddress();
        QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoro::waitFor(third);
    }

    // The typed address with white space around it is asked for its version, then its
    // name, and stored without the white space; then the list is refreshed.
    void addsTheTrimmedAddress_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("추가, two spaces before, one after") << "accept"
                                                            << "  "
                                                            << " ";
        QTest::newRow("Enter, tab and spaces") << "enter"
                                               << "\t "
                                               << "  \t";
    }

    void addsTheTrimmedAddress() {
        QFETCH(QString, how);
        QFETCH(QString, before);
        QFETCH(QString, after);
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--name", "qx7d-hall", "--version", "2.3.0", "--no-key"} +
                          log.arguments()));
        const int batches = HomePageProbe(_f->home).batches();

        QCoro::waitFor(add(before + sim.address() + after, how));
        QCOMPARE(_f->appData->storeBytes(), storeOf(sim.address(), "qx7d-hall", "2.3.0"));
        QCOMPARE(log.commands().mid(0, 2), (QStringList{"SR@VZ", "SR@NZ"}));
        QCOMPARE(HomePageProbe(_f->home).batches(), batches + 1);
        QCOMPARE(_f->message(), QString());
        // The refresh that follows finds the bridge registered.
        QTRY_VERIFY(!_f->home->state().polling);
        QCOMPARE(_f->home->state().answered.size(), std::size_t(1));
    }

    void bridgeWithoutName() {
        SimProcess sim;
        QVERIFY(sim.start({"--no-name", "--version", "1.9", "--no-key"}));
        QCoro::waitFor(add(sim.address()));
        QCOMPARE(_f->appData->storeBytes(), storeOf(sim.address(), "", "1.9"));
    }

    // An address that gives no version, and one that the link refuses to send to, end in
    // the same message for 4 s, read out as an alert; nothing is stored and nothing
    // reaches the bridge. (Only numeric addresses here: a host name would be looked up.)
    void noVersionNothingStored_data() {
        QTest::addColumn<QString>("typed");   // ADDR: the bridge's address
        QTest::addColumn<QString>("address"); // as the message names it
        QTest::newRow("nothing listens") << " CLOSED "
                                         << "CLOSED";
        QTest::newRow("a path") << "ADDR/x"
                                << "ADDR/x";
        QTest::newRow("a query") << "ADDR?q=SRsZ "
                                 << "ADDR?q=SRsZ";
        QTest::newRow("user information") << "  admin@ADDR"
                                          << "admin@ADDR";
        QTest::newRow("a fragment") << "ADDR#c"
                                    << "ADDR#c";
    }

    void noVersionNothingStored() {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--no-key"} + log.arguments()));
        const QString closed = closedAddress();
        for (QString *text : {&typed, &address})
            text->replace("ADDR", sim.address()).replace("CLOSED", closed);
        const int batches = HomePageProbe(_f->home).batches();

        QCoro::waitFor(add(typed));
        const QString message = address + QStringLiteral(" 에서 QX7D이 응답하지 않습니다.");
        QCOMPARE(_f->message(), message);
        QCOMPARE(SnackbarProbe(_f->home->snackbar()).durationMs(), 4000);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(_f->home->snackbar());
        QCOMPARE(read->role(), QAccessible::AlertMessage);
        QCOMPARE(read->text(QAccessible::Name), message);
        QVERIFY(!read->state().invisible);
        QCOMPARE(_f->appData->storeBytes(), QByteArray());
        QCOMPARE(_f->home->store().devices().size(), 0);
        QCOMPARE(log.commands(), QStringList{});
        QCOMPARE(HomePageProbe(_f->home).batches(), batches);
    }

    // A bridge typed another way than it was saved is the saved bridge: it keeps its one
    // entry and its address as saved. A new one is saved at its address written one way.
    void typedAnotherWay_data() {
        QTest::addColumn<QString>("first");  // PORT: the bridge's port
        QTest::addColumn<QString>("second"); // empty: added once
        QTest::addColumn<QString>("stored");
        QTest::newRow("two parts, then as saved") << "127.1:PORT"
                                                  << ""
                                                  << "127.0.0.1:PORT";
        QTest::newRow("as the connection has it, then as one number") << "127.0.0.1:PORT"
                                                                      << "2130706433:PORT"
                                                                      << "127.0.0.1:PORT";
        QTest::newRow("a host name, then its address") << "localhost:PORT"
                                                       << "0x7f.0.0.1:PORT"
                                                       << "localhost:PORT";
    }
    void typedAnotherWay() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, stored);
        SimProcess sim;
        QVERIFY(sim.start({"--name", "qx7d-hall", "--version", "2.3.0", "--no-key"}));
        const QString port = QString::number(sim.port());
        for (QString *text : {&first, &second, &stored})
            text->replace("PORT", port);
        QCoro::waitFor(add(first));
        if (!second.isEmpty())
            QCoro::waitFor(add(second));
        QCOMPARE(_f->appData->storeBytes(), storeOf(stored, "qx7d-hall", "2.3.0"));
        QCOMPARE(_f->message(), QString());
    }

    // An address with a part that begins with 0 reads as octal to the connection (023 is
    // 19) and as decimal to a person: it is refused, saying where it would go, and
    // nothing is asked or stored.
    void leadingZeroRefused() {
        SimRequestLog log;
        SimProcess sim; // where the connection would go
        QVERIFY(sim.start(QStringList{"--listen", "127.0.0.19:0", "--no-key"} + log.arguments()));
        const QString typed = QStringLiteral("127.0.0.023:%1").arg(sim.port());
        QCoro::waitFor(add(typed));
        QCOMPARE(_f->message(),
                 QStringLiteral("%1: 0으로 시작하는 023은(는) 8진수로 읽혀 127.0.0.19:%2에 "
                                "연결됩니다. 앞자리 0 없이 입력하세요.")
                     .arg(typed)
                     .arg(sim.port()));
        QCOMPARE(log.commands(), QStringList{});
        QCOMPARE(_f->appData->storeBytes(), QByteArray());
    }

    // Closed without a value, or with white space alone: nothing is asked or stored.
    void nothingHappens_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("spaces"); // type spaces instead of the address
        QTest::newRow("취소") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("a click outside") << "outside" << false;
        QTest::newRow("spaces, 추가") << "accept" << true;
        QTest::newRow("spaces, Enter") << "enter" << true;
    }

    void nothingHappens() {
        QFETCH(QString, how);
        QFETCH(bool, spaces);
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--no-key"} + log.arguments()));
        const int batches = HomePageProbe(_f->home).batches();

        auto flow = add(spaces ? QStringLiteral("   \t ") : sim.address(), how);
        QVERIFY(!_f->dialog());
        QCoro::waitFor(flow);
        QTest::qWait(50);
        QCOMPARE(log.commands(), QStringList{});
        QCOMPARE(_f->appData->storeBytes(), QByteArray());
        QCOMPARE(_f->message(), QString());
        QCOMPARE(HomePageProbe(_f->home).batches(), batches);
    }

    // Once its dialog has closed, a flow waiting for a slow bridge does not keep another
    // one from starting; each runs to its own end.
    void secondAddWhileFirstWaits_data() {
        QTest::addColumn<bool>("secondAnswers");
        QTest::newRow("second bridge answers") << true;
        QTest::newRow("nothing answers the second") << false;
    }

    void secondAddWhileFirstWaits() {
        QFETCH(bool, secondAnswers);
        SimProcess slow, quick;
        QVERIFY(slow.start({"--name", "qx7d-slow", "--no-key", "--head-delay", "1500"}));
        QVERIFY(quick.start({"--name", "qx7d-quick", "--no-key"}));
        const QString second = secondAnswers ? quick.address() : closedAddress();

        auto first = add(slow.address());
        QVERIFY(!first.isReady());
        auto other = add(second);
        QCoro::waitFor(other);
        QVERIFY(!first.isReady());
        if (secondAnswers) {
            QCOMPARE(_f->home->store().devices().size(), 1);
            QCOMPARE(_f->home->store().devices().first()->name, QStringLiteral("qx7d-quick"));
            QCOMPARE(_f->message(), QString());
        } else {
            QCOMPARE(_f->home->store().devices().size(), 0);
            QCOMPARE(_f->message(), second + QStringLiteral(" 에서 QX7D이 응답하지 않습니다."));
        }
        QCoro::waitFor(first);
        QStringList names;
        for (const SavedDevicePtr &d : _f->home->store().devices())
            names << d->name;
        const QStringList expected =
            secondAnswers ? QStringList{"qx7d-quick", "qx7d-slow"} : QStringList{"qx7d-slow"};
        QCOMPARE(names, expected);
    }

    // The home screen's timer keeps polling while the dialog waits for the person.
    void pollsGoOnWhileTheDialogIsShown() {
        QVERIFY(_f->make(std::chrono::milliseconds(30)));
        auto flow = _f->home->addByAddress();
        QVERIFY(_f->dialog());
        const int batches = HomePageProbe(_f->home).batches();
        QTRY_VERIFY(HomePageProbe(_f->home).batches() >= batches + 3);
        QVERIFY(_f->dialog());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoro::waitFor(flow);
    }

    // Run under AddressSanitizer: a flow whose home screen goes away while it waits for
    // the bridge stops there and touches nothing of the screen.
    void homeGoneWhileWaitingForTheBridge() {
        SimProcess slow;
        QVERIFY(slow.start({"--name", "qx7d-slow", "--no-key", "--head-delay", "800"}));
        auto flow = add(slow.address());
        QVERIFY(!flow.isReady());
        _f->stack.reset();
        QVERIFY(!_f->home);
        QCoro::waitFor(flow);
        QCOMPARE(_f->appData->storeBytes(), QByteArray());
    }
};

QTEST_MAIN(TestAddFlow)
#include "tst_add_flow.moc"
