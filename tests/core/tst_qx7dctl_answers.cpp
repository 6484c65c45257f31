// What qx7dctl answers a person who is finding their way: a wrong command line gets the
// one line that matters and where the usage is; an empty list is said in text and
// is an empty list in JSON; the help says where the files are and which environment
// settings exist. Each row runs qx7dctl as a child on a data folder of its own, with
// the files the row gives and a simulated bridge saved where the row asks for one.

#include "ctl_process.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QDir>
#include <QTest>

namespace {

// The usage errors' last line.
const QString kSeeHelp = QStringLiteral("see qx7dctl --help");

struct Answer {
    int code = -1;
    QString out;
    QString err;
};

} // namespace

class TestQx7dctlAnswers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(_sim.start({QStringLiteral("--name"), QStringLiteral("b1")})); }

    void answers_data() {
        QTest::addColumn<QStringList>("arguments");
        // Run before, in the same data folder: "add BRIDGE", "power BRIDGE on", ...
        QTest::addColumn<QList<QStringList>>("before");
        QTest::addColumn<QByteArray>("sequence"); // sequence.json's bytes; none when empty
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // FOLDER: the data folder, BRIDGE: the bridge

        const QList<QStringList> none;
        const QList<QStringList> saved{{"add", "BRIDGE"}};
        const QString see = u'\n' + kSeeHelp + u'\n';
        const QString devicesUsage =
            QStringLiteral("\nusage: qx7dctl devices               the saved bridges: title, "
                           "address, name, version, remote-ready");
        QTest::newRow("unknown option alone") << QStringList{"--foo"} << none << QByteArray() << 2
                                              << QString() << "qx7dctl: unknown option --foo" + see;
        QTest::newRow("unknown option with a value")
            << QStringList{"--colour=red", "devices"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: unknown option --colour" + see;
        QTest::newRow("a flag given a value")
            << QStringList{"--json=1", "devices"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: --json takes no value" + see;
        QTest::newRow("unknown short option") << QStringList{"-v"} << none << QByteArray() << 2
                                              << QString() << "qx7dctl: unknown option -v" + see;
        QTest::newRow("unknown option after the command")
            << QStringList{"name", "BRIDGE", "--loud"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: unknown option --loud" + see;
        QTest::newRow("another command's option")
            << QStringList{"devices", "--add"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: devices takes no option --add" + devicesUsage + see;
        QTest::newRow("another command's option with a value")
            << QStringList{"devices", "--pause", "2"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: devices takes no option --pause" + devicesUsage + see;
        QTest::newRow("no command") << QStringList{} << none << QByteArray() << 2 << QString()
                                    << "qx7dctl: no command given" + see;
        QTest::newRow("only --json") << QStringList{"--json"} << none << QByteArray() << 2
                                     << QString() << "qx7dctl: no command given" + see;
        QTest::newRow("unknown command") << QStringList{"explode"} << none << QByteArray() << 2
                                         << QString() << "qx7dctl: unknown command explode" + see;
        QTest::newRow("too few arguments")
            << QStringList{"status"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: too few arguments for status\nusage: qx7dctl status TARGET" + see;
        QTest::newRow("too many arguments")
            << QStringList{"status", "BRIDGE", "BRIDGE"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: too many arguments for status\nusage: qx7dctl status TARGET" + see;
        QTest::newRow("option without its value")
            << QStringList{"log", "--since"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: --since needs a value" + see;
        QTest::newRow("--version with a command")
            << QStringList{"--version", "devices"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: --version stands alone" + see;
        QTest::newRow("a command's own check")
            << QStringList{"power", "BRIDGE", "sideways"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: power takes on or off, not sideways\nusage: qx7dctl power TARGET "
               "on|off" +
                   see;

        QTest::newRow("no saved bridges")
            << QStringList{"devices"} << none << QByteArray() << 0 << QString()
            << QStringLiteral("qx7dctl: no saved bridges in FOLDER/devices.json (qx7dctl add "
                              "ADDRESS or qx7dctl scan --add saves them)\n");
        QTest::newRow("no saved bridges, JSON")
            << QStringList{"devices", "--json"} << none << QByteArray() << 0 << "[]\n"
            << QString();
        QTest::newRow("a saved bridge") << QStringList{"devices"} << saved << QByteArray() << 0
                                        << "b1\tBRIDGE\tb1\t2.1.0\tlocal-only\n"
                                        << QString();
        QTest::newRow("no orders") << QStringList{"log"} << none << QByteArray() << 0 << QString()
                                   << "qx7dctl: no orders in FOLDER/operations.jsonl\n";
        QTest::newRow("no orders, JSON")
            << QStringList{"log", "--json"} << none << QByteArray() << 0 << "[]\n"
            << QString();
        QTest::newRow("no orders of that bridge since that day")
            << QStringList{"log", "--since", "2026-01-02", "127.0.0.1:9"}
            << QList<QStringList>{{"power", "BRIDGE", "on"}} << QByteArray() << 0 << QString()
            << "qx7dctl: no orders of 127.0.0.1:9 since 2026-01-02 in FOLDER/operations.jsonl\n";
        QTest::newRow("an empty power sequence")
            << QStringList{"sequence", "show"} << saved << QByteArray() << 0 << "pause 3 s\n"
            << "qx7dctl: the power sequence is empty; set it up in the application\n";
        QTest::newRow("an empty power sequence, JSON")
            << QStringList{"sequence", "show", "--json"} << saved << QByteArray() << 0
            << "{\"bridges\":[],\"pause\":3}\n"
            << QString();
        QTest::newRow("a power sequence of bridges no longer saved")
            << QStringList{"sequence", "show"} << none
            << QByteArray("{\"pause\":0.5,\"bridges\":[{\"ip\":\"10.9.0.1\",\"name\":\"a\"},"
                          "{\"ip\":\"10.9.0.2\",\"name\":\"b\"}]}")
            << 0 << "pause 0.5 s\n"
            << "qx7dctl: no bridge of the power sequence is saved (2 not in the registry)\n";
        QTest::newRow("a power sequence")
            << QStringList{"sequence", "show"} << saved
            << QByteArray("{\"pause\":0.5,\"bridges\":[{\"ip\":\"BRIDGE\",\"name\":\"b1\"}]}") << 0
            << "pause 0.5 s\n1\tb1\tBRIDGE\tb1\n"
            << QString();
    }

    void answers() {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QStringList>, before);
        QFETCH(QByteArray, sequence);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const TempAppData data;
        const QString bridge = _sim.address();
        for (QStringList command : before) {
            command.replaceInStrings(QStringLiteral("BRIDGE"), bridge);
            QCOMPARE(_run(command).code, 0);
        }
        if (!sequence.isEmpty()) {
            QVERIFY(QDir().mkpath(data.storeDir()));
            QFile file(data.storeDir() + QStringLiteral("/sequence.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            sequence.replace("BRIDGE", bridge.toUtf8());
            QCOMPARE(file.write(sequence), sequence.size());
        }
        arguments.replaceInStrings(QStringLiteral("BRIDGE"), bridge);
        const Answer answer = _run(arguments);
        QCOMPARE(answer.code, code);
        QCOMPARE(answer.out, out.replace(QStringLiteral("BRIDGE"), bridge));
        QCOMPARE(answer.err, err.replace(QStringLiteral("BRIDGE"), bridge)
                                 .replace(QStringLiteral("FOLDER/"),
                                          QDir::toNativeSeparators(data.storeDir() + u'/')));
    }

    // The help names the folder in force and every file and setting; with a data folder
    // of its own, the folder shown is that one.
    void helpSaysWhereTheDataIs_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("the folder") << "files, in FOLDER";
        for (const char *file :
             {"devices.json", "sequence.json", "schedules.json", "bridge-options.json",
              "settings.json", "operations.jsonl", "operations.1.jsonl"})
            QTest::newRow(file) << QString::fromLatin1(file);
        for (const char *variable :
             {"APPDATA", "QX7D_RELAY_HOST", "QX7D_RELAY_PORT", "QX7D_RELAY_CERT",
              "QX7D_SETUP_ADDRESS", "QX7D_SCAN_LOCALS", "QX7D_SCAN_PORT", "QX7D_SCAN_RESOLVERS",
              "QX7D_SCAN_RESOLVER_PORT"})
            QTest::newRow(variable) << QStringLiteral("\n  %1 ").arg(QLatin1String(variable));
    }

    void helpSaysWhereTheDataIs() {
        QFETCH(QString, line);
        const TempAppData data;
        const Answer help = _run({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY(help.err.isEmpty());
        QVERIFY(help.out.startsWith(QLatin1String("usage: qx7dctl")));
        line.replace(QStringLiteral("FOLDER"), QDir::toNativeSeparators(data.storeDir()));
        QVERIFY2(help.out.contains(line), qPrintable(help.out));
    }

private:
    // qx7dctl with the data folder TempAppData points this process at.
    static Answer _run(const QStringList &arguments) {
        const CtlRun run = runCtl(arguments);
        return {run.code, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
    }

    SimProcess _sim;
};

QTEST_GUILESS_MAIN(TestQx7dctlAnswers)
#include "tst_qx7dctl_answers.moc"
