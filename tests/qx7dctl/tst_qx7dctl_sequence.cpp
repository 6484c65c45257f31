// qx7dctl sequence as a scheduled task runs it: the application's sequence read from its
// file, run against several simulated bridges, with the lines, JSON and exit codes a
// script relies on.

#include "ctl_process.h"
#include "registry/saved_device.h"
#include "registry/store_file.h"
#include "sequence/sequence_file.h"
#include "sequence_bridges.h"
#include "temp_app_data.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// One finished run of qx7dctl with its output decoded from UTF-8. Lines are kept as a list because
// the tests check how many there are as well as what they say.
struct Run {
    int code = -1;
    QStringList lines; // standard output, line by line
    QString err;
};

// Runs the child to its end and returns what it wrote. The input goes to its standard input, and
// the setup lets a test change the child's side before it starts work, as offAsksFirst does.
Run ctl(const QStringList &arguments, const QByteArray &input = {}, const CtlSetup &setup = {}) {
    // The test's APPDATA (TempAppData) reaches the child with the environment.
    const CtlRun run = runCtl(arguments, QProcessEnvironment::systemEnvironment(), input, setup);
    // Splitting "a\nb\n" gives "a", "b" and an empty last part, which is dropped. No output at all
    // splits into one empty part, so it ends as an empty list, which usageErrors relies on.
    QStringList lines = QString::fromUtf8(run.out).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return {run.code, lines, QString::fromUtf8(run.err)};
}

// A step's duration has exactly one digit after the point: "0.3 s" matches, "0.25 s" and "3 s" do
// not.
const QRegularExpression kSeconds(QStringLiteral("^\\d+\\.\\d s$"));

} // namespace

// Each test builds its bridges and files with _setUp, runs qx7dctl as a child process, then checks
// both what the child reported and what the simulators recorded. The second check matters most
// where nothing may be sent.
class TestQx7dctlSequence : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<SequenceBridges> _bridges;

    // Saves one bridge per simulator (named rack-1 ..., the second with the nickname
    // "앰프") and a sequence of them in that order with the given pause.
    void _setUp(const QList<QStringList> &sims, const QString &pause = QStringLiteral("0.2")) {
        // Bridges start first because their addresses go into both the registry and the sequence.
        _bridges = std::make_unique<SequenceBridges>();
        QVERIFY(_bridges->start(sims));
        QList<SavedDevicePtr> devices;
        QByteArray entries;
        for (int i = 0; i < int(sims.size()); ++i) {
            auto d = std::make_shared<SavedDevice>();
            d->ip = _bridges->address(i);
            d->name = QStringLiteral("rack-%1").arg(i + 1);
            // Only the second bridge has a nickname, so expected titles are its nickname for index
            // 1 and the plain name for the others.
            d->nick = i == 1 ? QStringLiteral("앰프") : QString();
            devices.append(d);
            // The entry holds no nickname. A nickname in the output must therefore have come from
            // the registry, matched to this entry.
            entries += (i ? "," : "") +
                       QStringLiteral(R"({"ip":"%1","name":"%2"})").arg(d->ip, d->name).toUtf8();
        }
        QVERIFY(_appData->writeStore(StoreFile::encode(devices)));
        // The pause is pasted in as a bare JSON number, so it must be text such as 0.2 or 2.5,
        // without a unit.
        _writeSequence("{\"pause\":" + pause.toUtf8() + ",\"bridges\":[" + entries + "]}");
    }

    void _writeSequence(const QByteArray &bytes) {
        // The location belongs to the temporary application data, so init must have made that
        // first.
        QFile file(SequenceFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private slots:
    void init() {
        // Qt Test calls init before each data row too, so no row sees the registry or sequence
        // another one wrote.
        _appData = std::make_unique<TempAppData>();
        QVERIFY(_appData->isValid());
    }
    void cleanup() {
        _bridges.reset();
        _appData.reset();
    }

    void show() {
        _setUp({{"--power", "on"}, {"--power", "on"}}, QStringLiteral("2.5"));
        const Run text = ctl({"sequence", "show"});
        QCOMPARE(text.code, 0);
        // The fields are position, title, address and name. Without a nickname the title is the
        // name, hence rack-1 twice on the first line.
        QCOMPARE(text.lines, (QStringList{
                                 "pause 2.5 s",
                                 "1\track-1\t" + _bridges->address(0) + "\track-1",
                                 QStringLiteral("2\t앰프\t") + _bridges->address(1) + "\track-2",
                             }));
        const Run json = ctl({"sequence", "show", "--json"});
        QCOMPARE(json.code, 0);
        // show writes one object for the whole sequence, unlike a run, which writes one object per
        // step.
        QCOMPARE(json.lines.size(), 1);
        const QJsonObject o = QJsonDocument::fromJson(json.lines[0].toUtf8()).object();
        QCOMPARE(o.value("pause").toDouble(), 2.5);
        QCOMPARE(o.value("bridges").toArray().size(), 2);
        QCOMPARE(o.value("bridges")[1]["title"].toString(), QStringLiteral("앰프"));
        QCOMPARE(o.value("bridges")[1]["ip"].toString(), _bridges->address(1));
        // Nothing is asked of the bridges to show the order.
        QCOMPARE(_bridges->entries().size(), 0);
    }

    // On in order, off in reverse, a line per step; a bridge already so gets no command.
    void runs_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("json");
        QTest::newRow("on") << true << false;
        QTest::newRow("off") << false << false;
        QTest::newRow("on, JSON") << true << true;
    }
    void runs() {
        QFETCH(bool, on);
        QFETCH(bool, json);
        const QString from = on ? QStringLiteral("off") : QStringLiteral("on");
        const QString to = on ? QStringLiteral("on") : QStringLiteral("off");
        // The middle bridge starts in the wanted state, so its step takes the "already" path while
        // the outer two have to change.
        _setUp({{"--power", from, "--power-delay", "100"},
                {"--power", to},
                {"--power", from, "--power-delay", "100"}});
        QStringList arguments{"sequence", to};
        // The child has no terminal here, so off without --yes would be refused with exit status
        // 2.
        if (!on)
            arguments << "--yes";
        if (json)
            arguments << "--json";
        const Run run = ctl(arguments);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.lines.size(), 3);
        // Holds bridge indexes by step. For off, k = 0 gives bridge 2, so the first line reads 1/3
        // with the title rack-3: steps count up even when the order is reversed.
        const QList<int> order = on ? QList<int>{0, 1, 2} : QList<int>{2, 1, 0};
        const QStringList titles{"rack-1", QStringLiteral("앰프"), "rack-3"};
        for (int k = 0; k < 3; ++k) {
            const int i = order[k];
            const QString result =
                i == 1 ? QStringLiteral("already ") + to : QStringLiteral("confirmed ") + to;
            if (json) {
                const QJsonObject o = QJsonDocument::fromJson(run.lines[k].toUtf8()).object();
                QCOMPARE(o.value("step").toInt(), k + 1);
                QCOMPARE(o.value("of").toInt(), 3);
                QCOMPARE(o.value("title").toString(), titles[i]);
                QCOMPARE(o.value("ip").toString(), _bridges->address(i));
                QCOMPARE(o.value("power").toString(), to);
                QCOMPARE(o.value("result").toString(),
                         i == 1 ? QStringLiteral("already") : QStringLiteral("confirmed"));
                QCOMPARE(o.value("via").toString(), QStringLiteral("local"));
                QVERIFY(o.value("seconds").isDouble());
                continue;
            }
            const QStringList fields = run.lines[k].split(u'\t');
            QCOMPARE(fields.size(), 5);
            // The fifth field is the time taken, which differs from run to run, so only its form
            // is checked below.
            QCOMPARE(fields.mid(0, 4), (QStringList{QStringLiteral("%1/3").arg(k + 1), titles[i],
                                                    _bridges->address(i), result}));
            QVERIFY2(kSeconds.match(fields[4]).hasMatch(), qPrintable(fields[4]));
        }
        // Bridge 1 is absent in both directions, since its step sends no power command.
        QCOMPARE(_bridges->commandOrder(), on ? (QList<int>{0, 2}) : (QList<int>{2, 0}));
        // The bridge already in the wanted state gets SRsZ once and nothing more.
        QCOMPARE(_bridges->log.commands(_bridges->address(1)), QStringList{"SRsZ"});
    }

    // The pause from the file, or from --pause, lies between a bridge's confirmation
    // and the next bridge's first request.
    void pause_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("the file's") << QStringList{} << 400;
        // The option wins over the file's 0.4 s for this run.
        QTest::newRow("--pause") << QStringList{"--pause", "0.25"} << 250;
        QTest::newRow("--pause=0") << QStringList{"--pause=0"} << 0;
    }
    void pause() {
        QFETCH(QStringList, options);
        QFETCH(int, pauseMs);
        _setUp({{"--power", "off", "--power-delay", "50"}, {"--power", "off"}},
               QStringLiteral("0.4"));
        const Run run = ctl(QStringList{"sequence", "on"} + options);
        QCOMPARE(run.code, 0);
        qint64 confirmed = -1, next = -1;
        // Keeps bridge 0's last request and the other bridge's first one. With requests at 10 and
        // 60 ms, then 462 and 480 ms, confirmed is 60 and next is 462: a gap of 402, enough for a
        // pause of 400.
        for (const SimRequestLog::Entry &e : _bridges->entries()) {
            if (e.bridge == _bridges->address(0))
                confirmed = e.ms;
            else if (next < 0)
                next = e.ms;
        }
        // Both start at -1, so a bridge that was never asked fails here rather than giving a
        // meaningless gap.
        QVERIFY(confirmed >= 0 && next >= 0);
        // The record's milliseconds are whole: one either side.
        QVERIFY2(next - confirmed >= pauseMs - 2, qPrintable(QString::number(next - confirmed)));
    }

    // A bridge that never shows the state stops the run there, with exit status 1.
    void notConfirmed_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << false;
        QTest::newRow("JSON") << true;
    }
    void notConfirmed() {
        QFETCH(bool, json);
        _setUp({{"--power", "off", "--power-delay", "50"},
                QStringList{"--power", "off"} + SequenceBridges::fixedStatus(4),
                {"--power", "off"}});
        // A short limit keeps the test quick; the same 0.5 is expected in the message on standard
        // error.
        QStringList arguments{"sequence", "on", "--step-limit", "0.5"};
        if (json)
            arguments << "--json";
        const Run run = ctl(arguments);
        QCOMPARE(run.code, 1);
        // The failed step still gets its line, but the third bridge, never reached, gets none.
        QCOMPARE(run.lines.size(), 2);
        if (json) {
            const QJsonObject o = QJsonDocument::fromJson(run.lines[1].toUtf8()).object();
            QCOMPARE(o.value("step").toInt(), 2);
            // The JSON value is hyphenated where the text line has a space; scripts match these
            // exactly.
            QCOMPARE(o.value("result").toString(), QStringLiteral("not-confirmed"));
        } else {
            QCOMPARE(run.lines[1].split(u'\t').mid(0, 4),
                     (QStringList{"2/3", QStringLiteral("앰프"), _bridges->address(1),
                                  "not confirmed"}));
        }
        QVERIFY2(
            run.err.contains(QStringLiteral("stopped: 앰프 was not confirmed on within 0.5 s")),
            qPrintable(run.err));
        // The command goes out once and is not repeated while waiting, and the bridge after the
        // failure is not even asked for its state.
        QCOMPARE(_bridges->count(1, "SWPZ"), 1);
        QCOMPARE(_bridges->count(2), 0);
    }

    // Off switches equipment off: without --yes it asks a person at a terminal and
    // refuses a script. Nothing is sent unless the answer is yes.
    void offAsksFirst_data() {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("code");
        // A "y" arriving through a pipe does not count as consent: the run ends with 2, as for
        // wrong usage, while a person's no gives 1.
        QTest::newRow("no terminal") << false << QByteArray("y\n") << 2;
        QTest::newRow("at a terminal, yes") << true << QByteArray("y\n") << 0;
        QTest::newRow("at a terminal, no") << true << QByteArray("n\n") << 1;
        QTest::newRow("at a terminal, just Enter") << true << QByteArray("\n") << 1;
    }
    void offAsksFirst() {
        QFETCH(bool, terminal);
        QFETCH(QByteArray, answer);
        QFETCH(int, code);
        _setUp(
            {{"--power", "on", "--power-delay", "50"}, {"--power", "on", "--power-delay", "50"}});
        CtlSetup setup;
#ifdef Q_OS_UNIX
        int master = -1;
        QByteArray slaveName;
        if (terminal) {
            // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal.
            master = ::posix_openpt(O_RDWR | O_NOCTTY);
            QVERIFY(master >= 0);
            // grantpt and unlockpt must both come before the slave side is opened.
            QCOMPARE(::grantpt(master), 0);
            QCOMPARE(::unlockpt(master), 0);
            slaveName = ::ptsname(master);
            // Typed before the question comes: the terminal keeps the line.
            QCOMPARE(::write(master, answer.constData(), size_t(answer.size())),
                     ssize_t(answer.size()));
            // Puts the terminal in place of the child's standard input, which makes the child see
            // a person there. The name is captured by value, as ptsname's own buffer can be
            // overwritten.
            setup.inChild = [slaveName] {
                const int slave = ::open(slaveName.constData(), O_RDWR | O_NOCTTY);
                if (slave >= 0)
                    ::dup2(slave, STDIN_FILENO);
            };
        }
#else
        if (terminal)
            QSKIP("the terminal is a Unix pseudo-terminal");
#endif
        const Run run = ctl({"sequence", "off"}, terminal ? QByteArray() : answer, setup);
#ifdef Q_OS_UNIX
        // The master stays open until the child has ended, since closing it earlier would hang up
        // the terminal the child reads from.
        if (master >= 0)
            ::close(master);
#endif
        QCOMPARE(run.code, code);
        // The question goes to standard error, so standard output keeps only step lines.
        if (terminal)
            QVERIFY2(run.err.contains(QStringLiteral("Switch off 2 bridges in reverse order?")),
                     qPrintable(run.err));
        else
            QVERIFY2(run.err.contains(QStringLiteral("--yes")), qPrintable(run.err));
        QCOMPARE(_bridges->commandOrder(), code == 0 ? (QList<int>{1, 0}) : QList<int>{});
        // A refusal or a no comes before any request, including reads of the state.
        if (code != 0)
            QCOMPARE(_bridges->entries().size(), 0);
    }

    void usageErrors_data() {
        // Each row pairs arguments with a piece of text that standard error must contain.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("why");
        QTest::newRow("no action") << QStringList{"sequence"} << "usage";
        QTest::newRow("unknown action")
            << QStringList{"sequence", "up"} << "show, on, off, add, remove, move or pause, not up";
        QTest::newRow("pause too long")
            << QStringList{"sequence", "on", "--pause", "61"} << "--pause";
        QTest::newRow("pause below zero")
            << QStringList{"sequence", "on", "--pause=-1"} << "--pause";
        QTest::newRow("pause not a number")
            << QStringList{"sequence", "on", "--pause", "abc"} << "--pause";
        QTest::newRow("pause without a value")
            << QStringList{"sequence", "on", "--pause"} << "needs a value";
        QTest::newRow("step limit of 0")
            << QStringList{"sequence", "on", "--step-limit", "0"} << "--step-limit";
        QTest::newRow("show takes no --yes") << QStringList{"sequence", "show", "--yes"} << "show";
        QTest::newRow("--pause belongs to sequence")
            << QStringList{"devices", "--pause", "2"} << "devices takes no option --pause";
    }
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, why);
        // The sequence itself is valid and could run, so the error can only come from the
        // arguments.
        _setUp({{"--power", "off"}});
        const Run run = ctl(arguments);
        QCOMPARE(run.code, 2);
        QVERIFY(run.lines.isEmpty());
        QVERIFY2(run.err.contains(why), qPrintable(run.err));
        QCOMPARE(_bridges->entries().size(), 0);
    }

    // A sequence whose bridges are all gone from the registry is empty: nothing to run.
    void emptySequence() {
        _setUp({{"--power", "off"}});
        // The sequence file still lists rack-1, but the registry no longer has it.
        QVERIFY(_appData->writeStore("[]"));
        const Run show = ctl({"sequence", "show"});
        QCOMPARE(show.code, 0);
        // Showing an empty sequence succeeds with just the pause; running it fails with 1, not the
        // 2 of a usage error.
        QCOMPARE(show.lines, QStringList{"pause 0.2 s"});
        const Run run = ctl({"sequence", "on"});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("empty"), qPrintable(run.err));
        QCOMPARE(_bridges->entries().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQx7dctlSequence)
#include "tst_qx7dctl_sequence.moc"
