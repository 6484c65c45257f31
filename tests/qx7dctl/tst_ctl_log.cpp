/*
 * Runs qx7dctl as a child process and checks its exit code, the operations log it leaves and what
 * its log command prints. Each test gets its own temporary application data in init(), which the
 * child and the test's own OperationLog both use, so one can read what the other wrote. The order
 * tests let qx7dctl write the log while talking to simulated bridges. The reading tests write log
 * files directly, through OperationCodec or fillLog(), and need no bridge. Where damaged or split
 * logs are read, OperationLog::read() supplies the expected result.
 */
#include "ctl_process.h"
#include "log_filler.h"
#include "oplog/operation_codec.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "registry/saved_device.h"
#include "registry/store_file.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// qx7dctl's orders land in the operations log with their outcome, and qx7dctl log
// prints the log back, against simulated bridges.
class TestCtlLog : public QObject {
    Q_OBJECT

    static CtlRun ctl(const QStringList &arguments) { return runCtl(arguments); }

    // Encodes a list of one device, so the store names this bridge alone and any other address is
    // unknown to qx7dctl.
    void save(const QString &address, const QString &name, const QString &nick) {
        auto device = std::make_shared<SavedDevice>();
        device->ip = address;
        device->name = name;
        device->nick = nick;
        device->version = QStringLiteral("2.1.0");
        QVERIFY(_app->writeStore(StoreFile::encode({device})));
    }

private slots:
    // Starting from fresh data matters for the counts: ordersAndOutcomes() expects exactly one
    // entry and filters() exactly three.
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
    }
    void cleanup() { _app.reset(); }

    // Each order and how it ended: the answer shows the order taken, shows something
    // else, or there is none.
    void ordersAndOutcomes_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("power off taken") << QStringList{"--power", "on", "--power-delay", "0"}
                                         << QStringList{"power", "off"} << 0 << "power-off"
                                         << "confirmed"
                                         << "2층 앰프 · 전원 끄기 · 확인됨 · qx7dctl";
        // 0x05 is binary 101: bit 0 stands for channel 1 and bit 2 for channel 3, hence "1,3번" in
        // the text. The bridge starts from another value, so the confirmation needs a real change.
        QTest::newRow("channels taken") << QStringList{"--power", "on", "--use", "01"}
                                        << QStringList{"use", "0x05"} << 0 << "channels"
                                        << "confirmed"
                                        << "2층 앰프 · 1,3번 채널 사용 · 확인됨 · qx7dctl";
        // An order the bridge did not carry out is not a success: a scheduled script must
        // be able to tell that the rack stayed as it was.
        QTest::newRow("channels ignored")
            << QStringList{"--power", "on", "--use", "01", "--ignore-use"}
            << QStringList{"use", "0x05"} << 1 << "channels"
            << "given-up"
            << "2층 앰프 · 1,3번 채널 사용 · 확인 안 됨 · qx7dctl";
        // The reply to SRsZ is pinned to one frame, passed as hex, so the bridge keeps answering
        // but its status never shows the order taken. That makes it given-up rather than
        // no-answer.
        QTest::newRow("power on, stays off")
            << QStringList{"--power", "off", "--raw",
                           "SRsZ=" + QByteArray("SWs00400000000000Z").toHex()}
            << QStringList{"power", "on"} << 1 << "power-on"
            << "given-up"
            << "2층 앰프 · 전원 켜기 · 확인 안 됨 · qx7dctl";
        // Ends with the same exit code as an order given up; only the logged outcome tells the two
        // apart.
        QTest::newRow("no answer")
            << QStringList{"--status-504", "all"} << QStringList{"power", "on"} << 1 << "power-on"
            << "no-answer"
            << "2층 앰프 · 전원 켜기 · 응답 없음 · qx7dctl";
    }
    void ordersAndOutcomes() {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, command);
        QFETCH(int, exitCode);
        QFETCH(QString, order);
        QFETCH(QString, outcome);
        QFETCH(QString, text);
        SimProcess sim;
        QVERIFY(sim.start(simArguments));
        // Saved after the start, because the address comes from the running simulator. Name and
        // nick differ on purpose: the nick selects the target and appears in the text, while the
        // log entry must hold the name.
        save(sim.address(), QStringLiteral("qx7d-2f"), QStringLiteral("2층 앰프"));

        // Puts the target between verb and value, so {"power", "off"} becomes power, nick, off.
        const CtlRun sent = ctl({command.at(0), QStringLiteral("2층 앰프"), command.at(1)});
        QCOMPARE(sent.code, exitCode);

        const QList<Operation> log = OperationLog().read();
        // Has to pass before first() is called below, which requires a non-empty list.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().order.address, sim.address());
        QCOMPARE(log.first().order.name, QStringLiteral("qx7d-2f"));
        QVERIFY(!log.first().order.relay);
        QVERIFY(log.first().outcome);

        const CtlRun json = ctl({QStringLiteral("log"), QStringLiteral("--json")});
        QCOMPARE(json.code, 0);
        const QJsonArray entries = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(entries.size(), 1);
        const QJsonObject entry = entries.first().toObject();
        QCOMPARE(entry.value("order").toString(), order);
        QCOMPARE(entry.value("outcome").toString(), outcome);
        QCOMPARE(entry.value("source").toString(), QStringLiteral("qx7dctl"));
        QCOMPARE(entry.value("path").toString(), QStringLiteral("local"));

        const CtlRun lines = ctl({QStringLiteral("log")});
        QCOMPARE(lines.code, 0);
        const QString line = QString::fromUtf8(lines.out).trimmed();
        // Only the end is compared, since the printed line begins with a part that the expected
        // text leaves out.
        QVERIFY2(line.endsWith(text), qPrintable(line));
        QCOMPARE(line.count(u'\n'), 0);
    }

    // Newest first; --since keeps a day and after; TARGET keeps one bridge, also one
    // that has been removed from the list since.
    void filters() {
        SimProcess first, second;
        QVERIFY(first.start({"--power", "on"}));
        QVERIFY(second.start({"--power", "on"}));
        // Only the first bridge is saved. The second stays out of the list, so its line falls back
        // to the title QX7D and it can be selected by address only.
        save(first.address(), QStringLiteral("qx7d-a"), QString());
        QCOMPARE(ctl({"power", first.address(), "off"}).code, 0);
        QCOMPARE(ctl({"power", second.address(), "off"}).code, 0);
        QCOMPARE(ctl({"power", first.address(), "on"}).code, 0);

        const CtlRun all = ctl({QStringLiteral("log")});
        const QStringList lines = QString::fromUtf8(all.out).trimmed().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).contains(QStringLiteral("qx7d-a · 전원 켜기")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QStringLiteral(" · QX7D · 전원 끄기")),
                 qPrintable(lines.at(1)));

        // The saved name finds both orders of the first bridge, although they were sent to its
        // address.
        QCOMPARE(QString::fromUtf8(ctl({"log", "qx7d-a"}).out).trimmed().split(u'\n').size(), 2);
        QCOMPARE(
            QString::fromUtf8(ctl({"log", second.address()}).out).trimmed().split(u'\n').size(), 1);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(
            QString::fromUtf8(ctl({"log", "--since", today}).out).trimmed().split(u'\n').size(), 3);
        // A day later than the orders leaves the output completely empty, without even a newline.
        // This call also covers the form with an equals sign.
        QCOMPARE(ctl({"log", "--since=2999-01-01"}).out, QByteArray());
    }

    // Logs as crashes, rotation and two writers leave them: qx7dctl log prints every
    // order with the outcome written for it, newest first, exactly as the whole log read
    // at once gives them (OperationLog::read), in text and in JSON.
    void readsAsTheWholeLog_data() {
        QTest::addColumn<QStringList>("lines"); // ending in "|" continue into the next file
        // Encodes a real order line through the codec. Only id, title and minute vary; the newline
        // is added when the file is written.
        const auto order = [](const QString &id, const QString &title, int minute) {
            OperationOrder o;
            o.id = id;
            o.time = QDateTime(QDate(2026, 3, 2), QTime(21, minute));
            o.title = title;
            o.address = QStringLiteral("10.0.0.7");
            o.name = QStringLiteral("qx7d");
            o.kind = OperationOrder::Kind::PowerOff;
            return QString::fromUtf8(OperationCodec::orderLine(o));
        };
        // The ref ties an outcome to the order with that id. givenUp() merely supplies a filled-in
        // object whose kind is then replaced.
        const auto outcome = [](const QString &ref, OperationOutcome::Kind kind) {
            OperationOutcome o = OperationOutcome::givenUp();
            o.ref = ref;
            o.kind = kind;
            return QString::fromUtf8(OperationCodec::outcomeLine(o));
        };
        using K = OperationOutcome::Kind;
        // The order ends the older file and its outcome opens the current one, so a reader has to
        // pair them across the two files.
        QTest::newRow("outcome after the rotation") << QStringList{
            order("a", "앰프", 1), "|", outcome("a", K::Confirmed), order("b", "콘솔", 2)};
        // Lines cut after 40 and 20 characters stand for writes that broke off. Intact lines,
        // foreign JSON and plain text follow them, so a reader must carry on past what it cannot
        // parse.
        QTest::newRow("torn lines") << QStringList{order("a", "앰프", 1).left(40),
                                                   order("b", "콘솔", 2),
                                                   outcome("b", K::NoAnswer).left(20),
                                                   outcome("b", K::GivenUp),
                                                   "{\"foreign\":1}",
                                                   "not json"};
        // Two orders share an id and three outcomes refer to it, which tests which order each
        // outcome goes to and which one counts.
        QTest::newRow("one id twice") << QStringList{
            order("a", "first", 1), outcome("a", K::GivenUp), order("a", "second", 2),
            outcome("a", K::Confirmed), outcome("a", K::NoAnswer)};
        QTest::newRow("outcome without its order")
            << QStringList{outcome("x", K::Confirmed), order("a", "앰프", 1)};
        // The first title alone takes 900,000 bytes in UTF-8, three for each character, so a block
        // boundary can fall inside a line and even inside a character.
        QTest::newRow("lines far longer than a read")
            << QStringList{order("a", QString(300000, u'긴'), 1), outcome("a", K::Confirmed),
                           order("b", QString(70000, u'x'), 2)};
        QStringList many;
        for (int i = 0; i < 3000; ++i) {
            // The minute wraps at 60, so times repeat and step backwards within the file.
            many << order(QString::number(i), QStringLiteral("기기 %1").arg(i % 7), i % 60);
            // Two of three rounds add an outcome, of kind 1 or 2, for the nearest multiple of 5 at
            // or below i. Order 5 thus gets kind 2 at i = 5, kind 1 at i = 7 and kind 2 at i = 8,
            // while order 6 gets none.
            if (i % 3)
                many << outcome(QString::number(i - i % 5), K(i % 3));
        }
        many.insert(1500, QStringLiteral("|"));
        QTest::newRow("many, outcomes late and out of order") << many;
    }
    void readsAsTheWholeLog() {
        QFETCH(QStringList, lines);
        const OperationLog log;
        // No qx7dctl run has come before, so the log's directory may not exist yet.
        QVERIFY(QDir().mkpath(QFileInfo(log.path()).path()));
        // Gives -1 when the row has no marker; everything then goes into the current file.
        const qsizetype split = lines.indexOf(QStringLiteral("|"));
        const auto write = [](const QString &path, const QStringList &part) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (const QString &line : part)
                file.write(line.toUtf8() + '\n');
        };
        // With a marker, the lines before it form the older file and those after it the current
        // one. In the rotation row the marker is at index 1: one line goes to the older file, two
        // to the current.
        write(split < 0 ? log.path() : log.olderPath(),
              lines.mid(0, split < 0 ? lines.size() : split));
        if (split >= 0)
            write(log.path(), lines.mid(split + 1));

        // Serves as the reference. It is reversed because qx7dctl prints the newest order first.
        QList<Operation> expected = log.read();
        std::reverse(expected.begin(), expected.end());
        const CtlRun text = ctl({QStringLiteral("log")});
        QCOMPARE(text.code, 0);
        QStringList wanted;
        for (const Operation &op : expected)
            wanted << OperationText::line(op);
        const QString printed = QString::fromUtf8(text.out);
        // Chops just the final newline, so stray blank lines still show up as differences. Empty
        // output is handled apart, because splitting an empty string gives one empty element
        // instead of none.
        QCOMPARE(printed.isEmpty() ? QStringList() : printed.chopped(1).split(u'\n'), wanted);

        const CtlRun json = ctl({QStringLiteral("log"), QStringLiteral("--json")});
        QCOMPARE(json.code, 0);
        const QJsonArray array = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(array.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QJsonObject o = array.at(i).toObject();
            QCOMPARE(o.value("text").toString(), OperationText::line(expected.at(i)));
            QCOMPARE(o.value("title").toString(), expected.at(i).order.title);
            // An order without an outcome must lack the key altogether, not carry an empty value.
            QCOMPARE(o.contains("outcome"), bool(expected.at(i).outcome));
        }
    }

    // qx7dctl log needs about as much memory for a long log as for a short one: it is
    // run with its data capped well below what holding a 40 MB log would take.
    void longLogInBoundedMemory() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer keeps freed memory aside: the cap would measure that");
#elif !defined(Q_OS_UNIX)
        QSKIP("the data cap is set through setrlimit");
#else
        // 40 << 20 is 41,943,040 bytes. The returned number of orders is what both outputs are
        // counted against.
        const qint64 orders = fillLog(OperationLog(), qint64(40) << 20);
        QVERIFY(orders > 80000);
        // What qx7dctl log may take besides its own program: Qt's and its own start-up
        // data and a bounded window of the log.
        constexpr rlim_t dataCap = rlim_t(96) << 20;
        CtlSetup capped;
        // Caps the child only. The test process itself holds the complete output and the parsed
        // JSON, which need far more memory. As a constexpr value, dataCap can be read here without
        // a capture.
        capped.inChild = [] {
            // Soft and hard limit are equal, so an unprivileged child cannot raise its cap again.
            const rlimit limit{dataCap, dataCap};
            setrlimit(RLIMIT_DATA, &limit);
        };
        const CtlRun text = runCtl({"log"}, QProcessEnvironment::systemEnvironment(), {}, capped);
        QCOMPARE(text.code, 0);
        QCOMPARE(text.out.count('\n'), orders);
        // JSON gets the same cap, so the array has to be written piece by piece and still parse as
        // one document.
        const CtlRun json =
            runCtl({"log", "--json"}, QProcessEnvironment::systemEnvironment(), {}, capped);
        QCOMPARE(json.code, 0);
        QCOMPARE(QJsonDocument::fromJson(json.out).array().size(), orders);
#endif
    }

    void badDate_data() {
        QTest::addColumn<QString>("date");
        QTest::newRow("words") << QStringLiteral("yesterday");
        QTest::newRow("no day") << QStringLiteral("2026-03");
        // Well-formed, but February 2026 has 28 days: checking the pattern alone would let it
        // through.
        QTest::newRow("no such day") << QStringLiteral("2026-02-30");
    }
    void badDate() {
        QFETCH(QString, date);
        const CtlRun run = ctl({"log", "--since", date});
        // Code 2 marks wrong usage, apart from the 1 that an unsuccessful order returns.
        QCOMPARE(run.code, 2);
        QVERIFY(run.err.contains("YYYY-MM-DD"));
    }

private:
    // Set from init() to cleanup(); save() relies on it.
    std::unique_ptr<TempAppData> _app;
};

QTEST_GUILESS_MAIN(TestCtlLog)
#include "tst_ctl_log.moc"
