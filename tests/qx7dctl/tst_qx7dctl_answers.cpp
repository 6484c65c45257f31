// What qx7dctl answers a person who is finding their way: a wrong command line gets the
// one line that matters and where the usage is; an empty list is said in text and
// is an empty list in JSON; the help says where the files are and which environment
// settings exist. Each row runs qx7dctl as a child on a data folder of its own, with
// the files the row gives and a simulated bridge saved where the row asks for one.

#include "ctl_process.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

namespace {

// The usage errors' last line.
const QString kSeeHelp = QStringLiteral("see qx7dctl --help");

// What one run answered, decoded from UTF-8. The code is -1 until a run fills it in, and no row
// expects that value.
struct Answer {
    int code = -1;
    QString out;
    QString err;
};

} // namespace

// The tests are tables: a _data slot lists the command lines and the exact texts, and the slot of
// the same name runs them. The tables write words such as BRIDGE and FOLDER for values that differ
// from run to run, and the test puts the real ones in before it compares. Exit codes follow one
// scheme: 0 for done, also when a list is empty, 1 for an order that could not be carried out, 2
// for a command line that is wrong.
class TestQx7dctlAnswers : public QObject {
    Q_OBJECT

private slots:
    // The name b1 is what the rows of answers_data expect in their device and sequence lines. The
    // simulator serves all rows of answers(), while the data folder is new for each.
    void initTestCase() { QVERIFY(_sim.start({QStringLiteral("--name"), QStringLiteral("b1")})); }

    void answers_data() {
        // Standard output and standard error are separate columns because the split is part of the
        // promise: results go to the first, remarks and errors to the second, so a script can read
        // one without the other.
        QTest::addColumn<QStringList>("arguments");
        // Run before, in the same data folder: "add BRIDGE", "power BRIDGE on", ...
        QTest::addColumn<QList<QStringList>>("before");
        QTest::addColumn<QByteArray>("sequence"); // sequence.json's bytes; none when empty
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // FOLDER: the data folder, BRIDGE: the bridge

        // Rows that need no saved bridge use none; saved runs add first, which writes the bridge
        // into the row's registry.
        const QList<QStringList> none;
        const QList<QStringList> saved{{"add", "BRIDGE"}};
        // Starts with the line break that ends the reason, so a row can append it directly to its
        // message.
        const QString see = u'\n' + kSeeHelp + u'\n';
        // Goes between the reason and the pointer to the help, and so also starts with a line
        // break.
        const QString devicesUsage = QStringLiteral("\nusage: qx7dctl devices [--keys]");
        QTest::newRow("unknown option alone") << QStringList{"--foo"} << none << QByteArray() << 2
                                              << QString() << "qx7dctl: unknown option --foo" + see;
        // The message names the option without the value given to it: --colour, not --colour=red.
        QTest::newRow("unknown option with a value")
            << QStringList{"--colour=red", "devices"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: unknown option --colour" + see;
        // --json exists, so it is not called unknown; the value is what is wrong.
        QTest::newRow("a flag given a value")
            << QStringList{"--json=1", "devices"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: --json takes no value" + see;
        QTest::newRow("unknown short option") << QStringList{"-v"} << none << QByteArray() << 2
                                              << QString() << "qx7dctl: unknown option -v" + see;
        QTest::newRow("unknown option after the command")
            << QStringList{"name", "BRIDGE", "--loud"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: unknown option --loud" + see;
        // --add belongs to another command. Since the option is known, the message names the
        // command that does not take it and adds that command's usage line, which an unknown
        // option does not get.
        QTest::newRow("another command's option")
            << QStringList{"devices", "--add"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: devices takes no option --add" + devicesUsage + see;
        // The 2 counts as the value of --pause, so the message is about the option and not about
        // one argument too many.
        QTest::newRow("another command's option with a value")
            << QStringList{"devices", "--pause", "2"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: devices takes no option --pause" + devicesUsage + see;
        QTest::newRow("no command") << QStringList{} << none << QByteArray() << 2 << QString()
                                    << "qx7dctl: no command given" + see;
        // An option that is valid by itself does not make up for a missing command.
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
        // The option is the last word on the line, so nothing is left to be its value.
        QTest::newRow("option without its value")
            << QStringList{"log", "--since"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: --since needs a value" + see;
        QTest::newRow("--version with a command")
            << QStringList{"--version", "devices"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: --version stands alone" + see;
        // The number of arguments is right here; the command itself refuses the word and still
        // answers in the form of the other usage errors: reason, usage line, pointer to the help.
        QTest::newRow("a command's own check")
            << QStringList{"power", "BRIDGE", "sideways"} << none << QByteArray() << 2 << QString()
            << "qx7dctl: power takes on or off, not sideways\nusage: qx7dctl power TARGET "
               "on|off [--force]" +
                   see;

        // An empty list is no error. Standard output stays empty and the remark goes to standard
        // error, so a script that counts lines gets zero.
        QTest::newRow("no saved bridges")
            << QStringList{"devices"} << none << QByteArray() << 0 << QString()
            << QStringLiteral("qx7dctl: no saved bridges in FOLDER/devices.json (qx7dctl add "
                              "ADDRESS or qx7dctl scan --add saves them)\n");
        // In JSON the empty list says it all, so there is no remark on standard error.
        QTest::newRow("no saved bridges, JSON")
            << QStringList{"devices", "--json"} << none << QByteArray() << 0 << "[]\n"
            << QString();
        // Five columns divided by tabs: the nickname, or the name where there is none, then
        // address, name, version and whether the relay can be used. That is why b1 stands there
        // twice.
        QTest::newRow("a saved bridge") << QStringList{"devices"} << saved << QByteArray() << 0
                                        << "b1\tBRIDGE\tb1\t2.1.0\tremote-ready\n"
                                        << QString();
        QTest::newRow("no orders") << QStringList{"log"} << none << QByteArray() << 0 << QString()
                                   << "qx7dctl: no orders in FOLDER/operations.jsonl\n";
        QTest::newRow("no orders, JSON")
            << QStringList{"log", "--json"} << none << QByteArray() << 0 << "[]\n"
            << QString();
        // The order run before puts an entry into the log, so the log is not empty; it is the
        // filter that leaves nothing. The remark therefore repeats both the address and the day.
        QTest::newRow("no orders of that bridge since that day")
            << QStringList{"log", "--since", "2026-01-02", "127.0.0.1:9"}
            << QList<QStringList>{{"power", "BRIDGE", "on"}} << QByteArray() << 0 << QString()
            << "qx7dctl: no orders of 127.0.0.1:9 since 2026-01-02 in FOLDER/operations.jsonl\n";
        // No sequence.json exists here, and the pause shown is the built-in 3 s. It goes to
        // standard output even when no step follows.
        QTest::newRow("an empty power sequence")
            << QStringList{"sequence", "show"} << saved << QByteArray() << 0 << "pause 3 s\n"
            << "qx7dctl: the power sequence is empty; qx7dctl sequence add TARGET puts a bridge "
               "in it\n";
        QTest::newRow("an empty power sequence, JSON")
            << QStringList{"sequence", "show", "--json"} << saved << QByteArray() << 0
            << "{\"bridges\":[],\"pause\":3}\n"
            << QString();
        // The entries stay in the sequence although the registry does not know them. They are not
        // listed as steps, but the remark counts them, so the sequence is not mistaken for an
        // empty one.
        QTest::newRow("a power sequence of bridges no longer saved")
            << QStringList{"sequence", "show"} << none
            << QByteArray("{\"pause\":0.5,\"bridges\":[{\"ip\":\"10.9.0.1\",\"name\":\"a\"},"
                          "{\"ip\":\"10.9.0.2\",\"name\":\"b\"}]}")
            << 0 << "pause 0.5 s\n"
            << "qx7dctl: no bridge of the power sequence is saved (2 not in the registry)\n";
        // A step line is the step number, the nickname or name, the address and the name.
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
        // A fresh data folder for this row. It must outlive every _run below, since the children
        // find their files through it.
        const TempAppData data;
        const QString bridge = _sim.address();
        // Each command is taken as a copy, because the replacement changes it in place. A failure
        // here ends the row before the command under test runs.
        for (QStringList command : before) {
            command.replaceInStrings(QStringLiteral("BRIDGE"), bridge);
            QCOMPARE(_run(command).code, 0);
        }
        if (!sequence.isEmpty()) {
            // Opening a file does not create its folder, and a row without a command run before
            // may have none yet.
            QVERIFY(QDir().mkpath(data.storeDir()));
            // The file is a local of this block on purpose: leaving the block closes it and writes
            // out what is buffered, before the child reads it.
            QFile file(data.storeDir() + QStringLiteral("/sequence.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            sequence.replace("BRIDGE", bridge.toUtf8());
            QCOMPARE(file.write(sequence), sequence.size());
        }
        arguments.replaceInStrings(QStringLiteral("BRIDGE"), bridge);
        const Answer answer = _run(arguments);
        QCOMPARE(answer.code, code);
        QCOMPARE(answer.out, out.replace(QStringLiteral("BRIDGE"), bridge));
        // The slash is part of the word replaced, so that it too becomes the system's own
        // separator: FOLDER/devices.json ends in \devices.json on Windows.
        QCOMPARE(answer.err, err.replace(QStringLiteral("BRIDGE"), bridge)
                                 .replace(QStringLiteral("FOLDER/"),
                                          QDir::toNativeSeparators(data.storeDir() + u'/')));
    }

    // The help names the folder in force and every file and setting; with a data folder
    // of its own, the folder shown is that one.
    void helpSaysWhereTheDataIs_data() {
        // Each row is one text the help has to contain, so a missing entry fails under its own
        // name.
        QTest::addColumn<QString>("line");
        QTest::newRow("the folder") << "files, in FOLDER";
        for (const char *file :
             {"devices.json", "sequence.json", "schedules.json", "bridge-options.json",
              "settings.json", "operations.jsonl", "operations.1.jsonl"})
            QTest::newRow(file) << QString::fromLatin1(file);
        // The line break and two spaces before the name, and the space after it, ask for an entry
        // of its own in the list; a mention inside another setting's description does not count.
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
        // Help that was asked for is a result, so it goes to standard output and leaves standard
        // error empty.
        QVERIFY(help.err.isEmpty());
        QVERIFY(help.out.startsWith(QLatin1String("usage: qx7dctl")));
        line.replace(QStringLiteral("FOLDER"), QDir::toNativeSeparators(data.storeDir()));
        QVERIFY2(help.out.contains(line), qPrintable(help.out));
    }

    // A new user's first steps, each row on a data folder and a simulated bridge of its
    // own ("b1", key c0ffee000001, unless the row starts it otherwise): the commands run
    // before, the files the row gives, then one command and what it answers, and what a
    // second command answers afterwards (what reached the files or the bridge).
    void firstSteps_data() {
        // The bridge is started anew for each row, because several rows change what it stores and
        // others need different start options.
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QList<QStringList>>("before");
        QTest::addColumn<QByteArray>("devices");  // devices.json's bytes added to; BRIDGE
        QTest::addColumn<QByteArray>("sequence"); // sequence.json's bytes; none when empty
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        // In the arguments and the answers, FOLDER is the data folder as the system writes
        // it, DATA as Qt does (with / on Windows too).
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QStringList>("then"); // none: no second command
        QTest::addColumn<QString>("thenOut");
        QTest::addColumn<QString>("thenErr");

        // Start options and empty values shared by the rows. An empty noFile means that the file
        // is not written at all, and an empty noThen that no second command runs.
        const QStringList b1{"--name", "b1"};
        const QList<QStringList> none;
        const QList<QStringList> saved{{"add", "BRIDGE"}};
        const QByteArray noFile;
        const QStringList noThen;
        // The line of the simulated bridge while it has no nickname: the first column falls back
        // to the name.
        const QString line = QStringLiteral("b1\tBRIDGE\tb1\t2.1.0\tremote-ready\n");
        // Another saved bridge, out of reach: named Stage, nicknamed Hall.
        const QByteArray stage =
            R"({"ip":"10.9.0.1","name":"Stage","nick":"Hall","version":"1.0","key":""})";
        // A registry with that one bridge in it. It is written before the first commands run, so
        // whatever add saves comes after it in the list.
        const QByteArray stageOnly = "[" + stage + "]";
        // How messages describe a saved bridge: the nickname first, then address and name, so that
        // the reader can tell which one holds the text they wanted.
        const QString stageText = QStringLiteral("Hall (address 10.9.0.1, name Stage)");
        // The entry has an empty key, hence local-only; a bridge whose key is known is listed as
        // remote-ready.
        const QString stageLine = QStringLiteral("Hall\t10.9.0.1\tStage\t1.0\tlocal-only\n");
        const QString see = QStringLiteral("\nsee qx7dctl --help\n");

        // add learns the relay key at once, as the home list does.
        QTest::newRow("add learns the relay key")
            << b1 << none << noFile << noFile << QByteArray() << QStringList{"add", "BRIDGE"} << 0
            << line << QString() << QStringList{"devices", "--keys"}
            << "b1\tBRIDGE\tb1\t2.1.0\tremote-ready\tc0ffee000001\n"
            << QString();
        // A missing key does not stop the bridge from being saved, it shows as local-only.
        QTest::newRow("add, the bridge tells no key")
            << QStringList{"--name", "b1", "--no-key"} << none << noFile << noFile << QByteArray()
            << QStringList{"add", "BRIDGE"} << 0 << "b1\tBRIDGE\tb1\t2.1.0\tlocal-only\n"
            << QString() << noThen << QString() << QString();
        // Adding a bridge twice is harmless: the exit is 0, the saved entry is printed as it
        // stands, and the nickname given by rename survives. The remark on standard error tells a
        // person that nothing new was saved.
        QTest::newRow("add, a bridge already saved")
            << b1 << QList<QStringList>{{"add", "BRIDGE"}, {"rename", "b1", "Amp"}} << noFile
            << noFile << QByteArray() << QStringList{"add", "BRIDGE"} << 0
            << "Amp\tBRIDGE\tb1\t2.1.0\tremote-ready\n"
            << "qx7dctl: the bridge is already saved, under the nickname Amp; nothing added\n"
            << QStringList{"devices"} << "Amp\tBRIDGE\tb1\t2.1.0\tremote-ready\n"
            << QString();
        QTest::newRow("add, a bridge already saved without a nickname")
            << b1 << saved << noFile << noFile << QByteArray() << QStringList{"add", "BRIDGE"} << 0
            << line
            << "qx7dctl: the bridge is already saved, without a nickname (as b1); nothing added\n"
            << noThen << QString() << QString();
        // The saved entry has an empty key. Adding it again fetches the key, which is why the
        // printed line says remote-ready although no bridge was added.
        QTest::newRow("add, saved before it told its key")
            << b1 << none
            << QByteArray(R"([{"ip":"BRIDGE","name":"b1","nick":"","version":"2.1.0","key":""}])")
            << noFile << QByteArray() << QStringList{"add", "BRIDGE"} << 0 << line
            << "qx7dctl: the bridge is already saved, without a nickname (as b1); nothing added\n"
            << noThen << QString() << QString();
        QTest::newRow("add --nick") << b1 << none << stageOnly << noFile << QByteArray()
                                    << QStringList{"add", "BRIDGE", "--nick", "Amp"} << 0
                                    << "Amp\tBRIDGE\tb1\t2.1.0\tremote-ready\n"
                                    << QString() << QStringList{"devices"}
                                    << stageLine + "Amp\tBRIDGE\tb1\t2.1.0\tremote-ready\n"
                                    << QString();
        // The check comes before saving: afterwards the registry still holds just the other
        // bridge. The exit is 1 because the command line itself is well formed.
        QTest::newRow("add --nick, another bridge's nickname")
            << b1 << none << stageOnly << noFile << QByteArray()
            << QStringList{"add", "BRIDGE", "--nick", "Hall"} << 1 << QString()
            << "qx7dctl: the nickname Hall is taken: " + stageText +
                   " answers to it; nothing "
                   "saved\n"
            << QStringList{"devices"} << stageLine << QString();
        // The other bridge has a nickname, but its name still works as a way to address it, so the
        // name is taken as well.
        QTest::newRow("add --nick, another bridge's name")
            << b1 << none << stageOnly << noFile << QByteArray()
            << QStringList{"add", "BRIDGE", "--nick", "Stage"} << 1 << QString()
            << "qx7dctl: the nickname Stage is taken: " + stageText +
                   " answers to it; nothing "
                   "saved\n"
            << QStringList{"devices"} << stageLine << QString();
        // Without --nick a second add exits with 0; here it is 1, because the nickname asked for
        // was not given. The first remark explains the state, the second says how to change it.
        QTest::newRow("add --nick, a bridge saved under another")
            << b1 << QList<QStringList>{{"add", "BRIDGE", "--nick", "Amp"}} << noFile << noFile
            << QByteArray() << QStringList{"add", "BRIDGE", "--nick", "Mixer"} << 1
            << "Amp\tBRIDGE\tb1\t2.1.0\tremote-ready\n"
            << "qx7dctl: the bridge is already saved, under the nickname Amp; nothing added\n"
               "qx7dctl: its nickname is left as it is (qx7dctl rename sets it)\n"
            << noThen << QString() << QString();

        // Two bridges that answer to one nickname can be named by neither.
        QTest::newRow("rename to another bridge's nickname")
            << b1 << saved << stageOnly << noFile << QByteArray()
            << QStringList{"rename", "b1", "Hall"} << 1 << QString()
            << "qx7dctl: the nickname Hall is taken: " + stageText +
                   " answers to it; nothing renamed\n"
            << QStringList{"devices"} << stageLine + line << QString();
        // The spaces around the nickname are removed before it is compared, so they cannot be used
        // to get a second Stage.
        QTest::newRow("rename to another bridge's name")
            << b1 << saved << stageOnly << noFile << QByteArray()
            << QStringList{"rename", "b1", " Stage "} << 1 << QString()
            << "qx7dctl: the nickname Stage is taken: " + stageText +
                   " answers to it; nothing renamed\n"
            << QStringList{"devices"} << stageLine + line << QString();
        // A nickname that is another bridge's address would be ambiguous in the same way.
        QTest::newRow("rename to another bridge's address")
            << b1 << saved << stageOnly << noFile << QByteArray()
            << QStringList{"rename", "b1", "10.9.0.1"} << 1 << QString()
            << "qx7dctl: the nickname 10.9.0.1 is taken: " + stageText +
                   " answers to it; nothing renamed\n"
            << noThen << QString() << QString();
        // A bridge does not stand in its own way: b1 answers to that text already, but no other
        // bridge does. The line looks the same as before, since its first column showed the name.
        QTest::newRow("rename to its own name")
            << b1 << saved << stageOnly << noFile << QByteArray()
            << QStringList{"rename", "BRIDGE", "b1"} << 0 << line << QString()
            << QStringList{"devices"} << stageLine + line << QString();

        // Relay keys only when asked for.
        QTest::newRow("devices --json")
            << b1 << saved << noFile << noFile << QByteArray() << QStringList{"devices", "--json"}
            << 0
            << R"([{"ip":"BRIDGE","name":"b1","nick":"","remoteReady":true,"version":"2.1.0"}])"
               "\n"
            << QString() << noThen << QString() << QString();
        // With --keys the key takes the place of remoteReady, and the fields come in a different
        // order. The text is compared as a whole, so the order of the fields counts in these rows.
        QTest::newRow("devices --json --keys")
            << b1 << saved << noFile << noFile << QByteArray()
            << QStringList{"devices", "--json", "--keys"} << 0
            << R"([{"ip":"BRIDGE","name":"b1","nick":"","version":"2.1.0","key":"c0ffee000001"}])"
               "\n"
            << QString() << noThen << QString() << QString();
        // One bridge is answered as a single object, not as a list with one entry, and without its
        // key.
        QTest::newRow("add --json")
            << b1 << none << noFile << noFile << QByteArray()
            << QStringList{"add", "BRIDGE", "--json"} << 0
            << R"({"ip":"BRIDGE","name":"b1","nick":"","remoteReady":true,"version":"2.1.0"})"
               "\n"
            << QString() << noThen << QString() << QString();
        QTest::newRow("rename --json")
            << b1 << saved << noFile << noFile << QByteArray()
            << QStringList{"rename", "b1", "Amp", "--json"} << 0
            << R"({"ip":"BRIDGE","name":"b1","nick":"Amp","remoteReady":true,"version":"2.1.0"})"
               "\n"
            << QString() << noThen << QString() << QString();

        // An open network only when asked for.
        const QString saveRouterUsage =
            QStringLiteral("usage: qx7dctl save-router TARGET NETWORK [--open] < PASSWORD");
        // An empty input is refused instead of being read as an open network, so a script whose
        // password came out empty does not store the network without one. The second command shows
        // that the bridge stored nothing.
        QTest::newRow("save-router, no password")
            << b1 << none << noFile << noFile << QByteArray()
            << QStringList{"save-router", "BRIDGE", "Hall"} << 2 << QString()
            << "qx7dctl: no password on standard input; an open network needs --open\n" +
                   saveRouterUsage + see
            << QStringList{"router", "BRIDGE"} << QString()
            << "qx7dctl: no network stored in BRIDGE\n";
        // Once the trailing line break is removed nothing is left, so this counts as no password
        // too.
        QTest::newRow("save-router, an empty line")
            << b1 << none << noFile << noFile << QByteArray("\n")
            << QStringList{"save-router", "BRIDGE", "Hall"} << 2 << QString()
            << "qx7dctl: no password on standard input; an open network needs --open\n" +
                   saveRouterUsage + see
            << QStringList{"router", "BRIDGE"} << QString()
            << "qx7dctl: no network stored in BRIDGE\n";
        // With --open the same empty input is accepted, and the bridge then names the network as
        // stored.
        QTest::newRow("save-router --open")
            << b1 << none << noFile << noFile << QByteArray()
            << QStringList{"save-router", "BRIDGE", "Hall", "--open"} << 0 << "ok\n"
            << QString() << QStringList{"router", "BRIDGE"} << "Hall\n"
            << QString();
        // A password on standard input does not conflict with --open and causes no remark; the
        // bridge then reports that it is on the network.
        QTest::newRow("save-router --open leaves the input unread")
            << b1 << none << noFile << noFile << QByteArray("password\n")
            << QStringList{"save-router", "BRIDGE", "Hall", "--open"} << 0 << "ok\n"
            << QString() << QStringList{"wifi", "BRIDGE"} << "connected to Hall\n"
            << QString();

        // What the bridge's Wi-Fi answer means.
        QTest::newRow("wifi, no network")
            << b1 << none << noFile << noFile << QByteArray() << QStringList{"wifi", "BRIDGE"} << 0
            << "not connected to any network\n"
            << QString() << noThen << QString() << QString();
        QTest::newRow("wifi, connected")
            << QStringList{"--router", "Office 2.4G"} << none << noFile << noFile << QByteArray()
            << QStringList{"wifi", "BRIDGE"} << 0 << "connected to Office 2.4G\n"
            << QString() << noThen << QString() << QString();
        // JSON gives the number the bridge sent and its text next to the program's own reading of
        // them, so a script can use either.
        QTest::newRow("wifi --json")
            << QStringList{"--router", "Office 2.4G"} << none << noFile << noFile << QByteArray()
            << QStringList{"wifi", "BRIDGE", "--json"} << 0
            << R"({"code":1,"network":"Office 2.4G","state":"connected","text":"Office 2.4G"})"
               "\n"
            << QString() << noThen << QString() << QString();
        // A state without a wording of its own is shown by its number together with the text that
        // came with it. The exit stays 0, because the bridge did answer.
        QTest::newRow("wifi, a state not known")
            << QStringList{"--raw", "SR@IZ=53574049372C4C61625A"} << none << noFile << noFile
            << QByteArray() << QStringList{"wifi", "BRIDGE"} << 0
            << "state 7, not known to qx7dctl: Lab\n"
            << QString() << noThen << QString() << QString();
        // The remark names the bridge asked. Standard output stays empty, so a script does not
        // take the remark for a network's name.
        QTest::newRow("router, none stored")
            << b1 << none << noFile << noFile << QByteArray() << QStringList{"router", "BRIDGE"}
            << 0 << QString() << "qx7dctl: no network stored in BRIDGE\n"
            << noThen << QString() << QString();
        // JSON says the same with an empty string and no remark.
        QTest::newRow("router, none stored, JSON")
            << b1 << none << noFile << noFile << QByteArray()
            << QStringList{"router", "BRIDGE", "--json"} << 0 << "{\"router\":\"\"}\n"
            << QString() << noThen << QString() << QString();
        // The path is printed the way it was given, hence DATA with forward slashes. The numbers
        // in the remark are the bridges whose key is in the file and the bridges exported.
        QTest::newRow("export, one bridge")
            << b1 << saved << noFile << noFile << QByteArray()
            << QStringList{"export", "DATA/setup.qx7d"} << 0 << "DATA/setup.qx7d\t1 bridge\n"
            << "qx7dctl: the file holds the bridges' relay keys (1 of 1): keep it like a "
               "password\n"
            << noThen << QString() << QString();

        // The power sequence set up from a shell.
        const QByteArray stageFirst = R"({"pause":3,"bridges":[{"ip":"10.9.0.1","name":"Stage"}]})";
        // Here b1 is step 2. Rows that leave the other bridge out of the registry use this to see
        // how an entry that is no longer saved is treated.
        const QByteArray stageThenB1 =
            R"({"pause":3,"bridges":[{"ip":"10.9.0.1","name":"Stage"},{"ip":"BRIDGE","name":"b1"}]})";
        // Step lines without their number, because the same bridge appears at different steps from
        // row to row.
        const QString b1Step = QStringLiteral("b1\tBRIDGE\tb1\n");
        const QString stageStep = QStringLiteral("Hall\t10.9.0.1\tStage\n");
        const QString sequenceUsage =
            QStringLiteral("usage: qx7dctl sequence show|on|off|add|remove|move|pause [ARGS]");
        // Starts without a sequence.json: the built-in pause of 3 s is used, and the second
        // command shows that the new step was kept.
        QTest::newRow("sequence add")
            << b1 << saved << noFile << noFile << QByteArray()
            << QStringList{"sequence", "add", "b1"} << 0 << "pause 3 s\n1\t" + b1Step << QString()
            << QStringList{"sequence", "show"} << "pause 3 s\n1\t" + b1Step << QString();
        // Without a step number the bridge goes to the end. It is named by address here; name and
        // address are equally good.
        QTest::newRow("sequence add, last")
            << b1 << saved << stageOnly << stageFirst << QByteArray()
            << QStringList{"sequence", "add", "BRIDGE"} << 0
            << "pause 3 s\n1\t" + stageStep + "2\t" + b1Step << QString()
            << QStringList{"sequence", "show"} << "pause 3 s\n1\t" + stageStep + "2\t" + b1Step
            << QString();
        // The new bridge takes step 1, and the one that was there moves on to 2.
        QTest::newRow("sequence add at a step")
            << b1 << saved << stageOnly << stageFirst << QByteArray()
            << QStringList{"sequence", "add", "b1", "1"} << 0
            << "pause 3 s\n1\t" + b1Step + "2\t" + stageStep << QString()
            << QStringList{"sequence", "show"} << "pause 3 s\n1\t" + b1Step + "2\t" + stageStep
            << QString();
        // For a new entry the steps run to one past the last: with one bridge 1 and 2 are
        // possible, and 3 would leave a gap. The sequence stays as it was.
        QTest::newRow("sequence add at a step past the last")
            << b1 << saved << stageOnly << stageFirst << QByteArray()
            << QStringList{"sequence", "add", "b1", "3"} << 2 << QString()
            << "qx7dctl: the power sequence has 1 bridge; the step is 1 to 2\n" + sequenceUsage +
                   see
            << QStringList{"sequence", "show"} << "pause 3 s\n1\t" + stageStep << QString();
        // What was asked for already holds, so the exit is 0 with a remark, and the bridge is not
        // entered a second time.
        QTest::newRow("sequence add, there already")
            << b1 << saved << stageOnly << stageThenB1 << QByteArray()
            << QStringList{"sequence", "add", "b1"} << 0
            << "pause 3 s\n1\t" + stageStep + "2\t" + b1Step
            << "qx7dctl: b1 is step 2 of the power sequence already\n"
            << noThen << QString() << QString();
        // With a step given, the wish and the present place differ, 1 against 2. Add does not move
        // a bridge by itself; it exits with 1 and names the order that does.
        QTest::newRow("sequence add, there already at another step")
            << b1 << saved << stageOnly << stageThenB1 << QByteArray()
            << QStringList{"sequence", "add", "b1", "1"} << 1 << QString()
            << "qx7dctl: b1 is step 2 of the power sequence already; sequence move puts it at "
               "another step\n"
            << QStringList{"sequence", "show"} << "pause 3 s\n1\t" + stageStep + "2\t" + b1Step
            << QString();
        // Amp is neither saved nor shaped like an address, so the message explains both ways of
        // naming a bridge. It counts as a usage error, exit 2.
        QTest::newRow("sequence add, not a saved bridge")
            << b1 << none << noFile << noFile << QByteArray()
            << QStringList{"sequence", "add", "Amp"} << 2 << QString()
            << "qx7dctl: no saved bridge has the nickname or name Amp, and it is not an address "
               "(an IP address or a host name with a dot, with :PORT or not; --host takes a name "
               "without a dot as a host name)\n"
            << noThen << QString() << QString();
        // The bridge is taken out and put in at the new place; the other one moves up to step 2.
        QTest::newRow("sequence move")
            << b1 << saved << stageOnly << stageThenB1 << QByteArray()
            << QStringList{"sequence", "move", "b1", "1"} << 0
            << "pause 3 s\n1\t" + b1Step + "2\t" + stageStep << QString()
            << QStringList{"sequence", "show"} << "pause 3 s\n1\t" + b1Step + "2\t" + stageStep
            << QString();
        // Moving adds no entry, so with two bridges the steps end at 2, not at 3 as they would for
        // add.
        QTest::newRow("sequence move past the last")
            << b1 << saved << stageOnly << stageThenB1 << QByteArray()
            << QStringList{"sequence", "move", "Hall", "3"} << 2 << QString()
            << "qx7dctl: the power sequence has 2 bridges; the step is 1 to 2\n" + sequenceUsage +
                   see
            << noThen << QString() << QString();
        QTest::newRow("sequence remove")
            << b1 << saved << stageOnly << stageThenB1 << QByteArray()
            << QStringList{"sequence", "remove", "Hall"} << 0 << "pause 3 s\n1\t" + b1Step
            << QString() << QStringList{"sequence", "show"} << "pause 3 s\n1\t" + b1Step
            << QString();
        // The other bridge is in the sequence but not in the registry. It can still be removed by
        // the address kept in the sequence itself; otherwise such an entry could not be cleared
        // from the shell.
        QTest::newRow("sequence remove, a bridge no longer saved")
            << b1 << saved << noFile << stageThenB1 << QByteArray()
            << QStringList{"sequence", "remove", "10.9.0.1"} << 0 << "pause 3 s\n1\t" + b1Step
            << QString() << QStringList{"sequence", "show"} << "pause 3 s\n1\t" + b1Step
            << QString();
        // The bridge is saved and therefore known, just not part of the sequence: exit 1. The next
        // row names nothing known at all, and that is exit 2.
        QTest::newRow("sequence remove, not in it")
            << b1 << saved << stageOnly << stageFirst << QByteArray()
            << QStringList{"sequence", "remove", "b1"} << 1 << QString()
            << "qx7dctl: b1 is not in the power sequence\n"
            << noThen << QString() << QString();
        QTest::newRow("sequence remove, names nothing")
            << b1 << saved << noFile << stageThenB1 << QByteArray()
            << QStringList{"sequence", "remove", "Amp"} << 2 << QString()
            << "qx7dctl: no bridge of the power sequence is named or at Amp\n"
            << noThen << QString() << QString();
        // The first entry is not in the registry and so is not listed. Numbers count the listed
        // steps, which makes b1 number 1 here although it is the second entry in the file.
        QTest::newRow("sequence pause")
            << b1 << saved << noFile << stageThenB1 << QByteArray()
            << QStringList{"sequence", "pause", "0.5"} << 0 << "pause 0.5 s\n1\t" + b1Step
            << QString() << QStringList{"sequence", "show"} << "pause 0.5 s\n1\t" + b1Step
            << QString();
        // 60 is the highest pause allowed, so 61 is the first value refused.
        QTest::newRow("sequence pause out of bounds")
            << b1 << saved << noFile << noFile << QByteArray()
            << QStringList{"sequence", "pause", "61"} << 2 << QString()
            << "qx7dctl: sequence pause takes seconds from 0 to 60, not 61\n" + sequenceUsage + see
            << noThen << QString() << QString();

        // One usage line per command, whatever the mistake.
        const QString powerUsage = QStringLiteral("usage: qx7dctl power TARGET on|off [--force]");
        // The form of a usage error does not depend on the command or the mistake; this row and
        // the next two pin it for power and for both ways of calling use.
        QTest::newRow("power, too few arguments")
            << b1 << saved << noFile << noFile << QByteArray() << QStringList{"power", "b1"} << 2
            << QString() << "qx7dctl: too few arguments for power\n" + powerUsage + see << noThen
            << QString() << QString();
        const QString useUsage =
            QStringLiteral("usage: qx7dctl use TARGET MASK|CHANNEL [on|off] [--force]");
        QTest::newRow("use, a mask out of range")
            << b1 << saved << noFile << noFile << QByteArray() << QStringList{"use", "b1", "256"}
            << 2 << QString() << "qx7dctl: not a channel mask from 0 to 255: 256\n" + useUsage + see
            << noThen << QString() << QString();
        // With a third argument the 3 is a channel and not a mask, and the last word has to be on
        // or off.
        QTest::newRow("use, a channel neither on nor off")
            << b1 << saved << noFile << noFile << QByteArray()
            << QStringList{"use", "b1", "3", "up"} << 2 << QString()
            << "qx7dctl: use TARGET CHANNEL takes on or off, not up\n" + useUsage + see << noThen
            << QString() << QString();
        // QX7D_VERSION is built into the test, so the program under test has to come from the same
        // build.
        QTest::newRow("-V") << b1 << none << noFile << noFile << QByteArray() << QStringList{"-V"}
                            << 0 << "qx7dctl " QX7D_VERSION "\n"
                            << QString() << noThen << QString() << QString();
    }

    // The order of the steps matters: devices.json first, then the commands run before, which add
    // to it, then sequence.json, then the command under test. Written later, devices.json would
    // wipe out what add has saved.
    void firstSteps() {
        QFETCH(QStringList, simArguments);
        QFETCH(QList<QStringList>, before);
        QFETCH(QByteArray, devices);
        QFETCH(QByteArray, sequence);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, then);
        const TempAppData data;
        SimProcess sim;
        QVERIFY(sim.start(simArguments));
        const QString bridge = sim.address();
        const QString folder = QDir::toNativeSeparators(data.storeDir());
        // Takes its text by value and returns the changed copy, so the fetched columns stay as
        // they are. FOLDER gets the system's separators, DATA keeps forward slashes.
        const auto placed = [&](QString text) {
            return text.replace(QStringLiteral("BRIDGE"), bridge)
                .replace(QStringLiteral("FOLDER"), folder)
                .replace(QStringLiteral("DATA"), data.storeDir());
        };
        // Made in every row, since both files below need the folder and opening a file does not
        // create it.
        QVERIFY(QDir().mkpath(data.storeDir()));
        if (!devices.isEmpty())
            QVERIFY(data.writeStore(devices.replace("BRIDGE", bridge.toUtf8())));
        for (QStringList command : before) {
            command.replaceInStrings(QStringLiteral("BRIDGE"), bridge);
            QCOMPARE(_run(command).code, 0);
        }
        if (!sequence.isEmpty()) {
            // Closed at the end of this block, so the bytes are on disk before the child starts.
            QFile file(data.storeDir() + QStringLiteral("/sequence.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            sequence.replace("BRIDGE", bridge.toUtf8());
            QCOMPARE(file.write(sequence), sequence.size());
        }
        for (QString &argument : arguments)
            argument = placed(argument);
        // Called directly, because _run has no way to pass an input. The environment is read at
        // this point, after TempAppData has set up the row's folder.
        const CtlRun run = runCtl(arguments, QProcessEnvironment::systemEnvironment(), input);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Standard error is compared first: when a command fails unexpectedly, its own message is
        // then what the test report shows.
        QCOMPARE(QString::fromUtf8(run.err), placed(err));
        QCOMPARE(QString::fromUtf8(run.out), placed(out));
        QTEST(run.code, "code");
        if (then.isEmpty())
            return;
        QFETCH(QString, thenOut);
        QFETCH(QString, thenErr);
        // Just BRIDGE is replaced here; a second command that needs a path would also have to go
        // through placed.
        then.replaceInStrings(QStringLiteral("BRIDGE"), bridge);
        const Answer after = _run(then);
        QCOMPARE(after.err, placed(thenErr));
        QCOMPARE(after.out, placed(thenOut));
        // Second commands only look at the result, so each of them has to succeed, also after a
        // first command that was refused.
        QCOMPARE(after.code, 0);
    }

    // Every command has one usage line, under 80 columns: the one a usage error shows,
    // the first line of its help, and the line --help lists it by.
    void usageLines_data() {
        QTest::addColumn<QString>("command");
        // A new command has to be entered here by hand to be checked. The help command is not in
        // the list; its usage line is covered in helpAndVersion_data.
        for (const char *command :
             {"status", "power",   "use",    "version",     "name",     "key",     "wifi",
              "router", "routers", "rescan", "save-router", "log",      "devices", "add",
              "rename", "remove",  "scan",   "schedule",    "sequence", "export",  "import"})
            QTest::newRow(command) << QString::fromLatin1(command);
    }

    void usageLines() {
        QFETCH(QString, command);
        const TempAppData data;
        // An option of another command: the command's usage line follows the reason.
        const QString other =
            command == QLatin1String("scan") ? QStringLiteral("--force") : QStringLiteral("--add");
        // scan has an --add of its own, so for it the foreign option is --force; with the other
        // commands --add is the foreign one.
        const Answer wrong = _run({command, other});
        QCOMPARE(wrong.code, 2);
        const QStringList lines = wrong.err.split(u'\n');
        // Three lines make four parts, because the text after the last line break counts as an
        // empty one. This also shows that the usage takes a single line.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("qx7dctl: %1 takes no option %2").arg(command, other));
        const QString usage = lines.at(1);
        // The space after the command matters: without it the line of routers would pass for that
        // of router. The second form is for a command that takes neither arguments nor options.
        QVERIFY2(usage.startsWith(QStringLiteral("usage: qx7dctl ") + command + u' ') ||
                     usage == QStringLiteral("usage: qx7dctl ") + command,
                 qPrintable(usage));
        QVERIFY2(usage.size() < 80, qPrintable(usage));

        const Answer help = _run({QStringLiteral("help"), command});
        QCOMPARE(help.code, 0);
        QVERIFY(help.err.isEmpty());
        // The line break makes the comparison cover the whole first line, so the help cannot go on
        // where the usage error stops.
        QVERIFY2(help.out.startsWith(usage + u'\n'), qPrintable(help.out));
        // Something said of it below the usage.
        QVERIFY2(help.out.split(u'\n').size() > 4, qPrintable(help.out));
        // The two ways of asking for a command's help must print the same.
        QCOMPARE(_run({command, QStringLiteral("--help")}).out, help.out);
        const Answer all = _run({QStringLiteral("--help")});
        // Cutting off "usage: qx7dctl" leaves the space before the command, which together with
        // the one in front makes the two spaces the list is indented by. For status the text
        // looked for is a line with two spaces and then "status TARGET".
        QVERIFY(all.out.contains(QStringLiteral("\n ") +
                                 usage.mid(QStringLiteral("usage: qx7dctl").size()) + u'\n'));
    }

    // The help asked for as a command, and the version as -V; every line of the help
    // under 80 columns (a terminal, a man page).
    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // HELP: what --help prints
        QTest::addColumn<QString>("err");
        const QString see = QStringLiteral("\nsee qx7dctl --help\n");
        QTest::newRow("help") << QStringList{"help"} << 0 << "HELP" << QString();
        // --json is accepted by many commands, but help has no JSON form and refuses it with its
        // own usage line.
        QTest::newRow("help --json") << QStringList{"help", "--json"} << 2 << QString()
                                     << "qx7dctl: help takes no option\nusage: qx7dctl help "
                                        "[COMMAND]" +
                                            see;
        // The same answer as for running an unknown command, so a typing mistake reads alike in
        // both places.
        QTest::newRow("help of no command") << QStringList{"help", "explode"} << 2 << QString()
                                            << "qx7dctl: unknown command explode" + see;
        QTest::newRow("help of two commands")
            << QStringList{"help", "add", "remove"} << 2 << QString()
            << "qx7dctl: too many arguments for help\nusage: qx7dctl help [COMMAND]" + see;
        QTest::newRow("-V") << QStringList{"-V"} << 0 << "qx7dctl " QX7D_VERSION "\n" << QString();
        // The message repeats the option as it was typed, -V here and --version in the long form.
        QTest::newRow("-V with a command")
            << QStringList{"-V", "devices"} << 2 << QString() << "qx7dctl: -V stands alone" + see;
    }

    void helpAndVersion() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const TempAppData data;
        // Fetched once in each row: for the width check, and as the text that HELP in a row refers
        // to.
        const Answer help = _run({QStringLiteral("--help")});
        for (const QString &line : help.out.split(u'\n')) {
            int columns = 0;
            // Counts from U+1100 upwards as two columns, which includes some narrow signs such as
            // the long dash. The sum can thus be too high for a line but hardly too low, and the
            // check errs on the strict side.
            for (const QChar c : line)
                columns += c.unicode() >= 0x1100 ? 2 : 1; // Hangul takes two
            QVERIFY2(columns < 80, qPrintable(line));
        }
        const Answer answer = _run(arguments);
        QTEST(answer.code, "code");
        // The row "help" expects the complete text of --help, so the two cannot drift apart.
        QCOMPARE(answer.out, out == QLatin1String("HELP") ? help.out : out);
        QCOMPARE(answer.err, err);
    }

    // The environment settings in the help: the value in force, and the built-in one
    // where it differs; the same in the application's help.
    void helpShowsTheValuesInForce_data() {
        // A row sets one variable, or none, and gives the line that has to stand under its name.
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value"); // empty: not set
        QTest::addColumn<QString>("line");  // under the variable's name
        QTest::newRow("relay host, built in")
            << "QX7D_RELAY_HOST" << QString() << "(now relay.qx7d.invalid, the default)";
        // The value in force comes first and the built-in one after it; when both are the same,
        // the line just says so.
        QTest::newRow("relay host, set") << "QX7D_RELAY_HOST"
                                         << "relay.test.invalid"
                                         << "(now relay.test.invalid; default relay.qx7d.invalid)";
        QTest::newRow("relay port, set") << "QX7D_RELAY_PORT"
                                         << "18883"
                                         << "(now 18883; default 8883)";
        // 88830 is above 65535 and so is no port. The default stays in force, and the rejected
        // text is shown so that the user can find the mistake.
        QTest::newRow("relay port, not a port") << "QX7D_RELAY_PORT"
                                                << "88830"
                                                << "(now 8883, the default; not used: 88830)";
        // A path that cannot be read means no certificate of one's own; the help says so instead
        // of showing the path as if it were in use.
        QTest::newRow("relay certificate, unreadable")
            << "QX7D_RELAY_CERT"
            << "/nonexistent/relay.pem"
            << "(now none: /nonexistent/relay.pem cannot be read)";
        QTest::newRow("setup address, set") << "QX7D_SETUP_ADDRESS"
                                            << "127.0.0.1:18090"
                                            << "(now 127.0.0.1:18090; default 192.168.36.1)";
        QTest::newRow("scan locals, built in")
            << "QX7D_SCAN_LOCALS" << QString() << "(now this computer's own, the default)";
        QTest::newRow("scan locals, loopback kept") << "QX7D_SCAN_LOCALS"
                                                    << "127.61.0.1,10.0.0.1"
                                                    << "(now 127.61.0.1)";
        QTest::newRow("scan port, set") << "QX7D_SCAN_PORT"
                                        << "18080"
                                        << "(now 18080; default 80)";
        QTest::newRow("resolvers, set") << "QX7D_SCAN_RESOLVERS"
                                        << "127.0.0.2"
                                        << "(now 127.0.0.2; default 8.8.8.8,1.1.1.1)";
        QTest::newRow("resolver port, built in")
            << "QX7D_SCAN_RESOLVER_PORT" << QString() << "(now 53, the default)";
    }

    void helpShowsTheValuesInForce() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, line);
        const TempAppData data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Settings of the machine running the test would change the values shown, so they are all
        // removed first. keys() returns a list of its own, which makes removing during the loop
        // safe.
        for (const QString &name : environment.keys()) {
            if (name.startsWith(QLatin1String("QX7D_")))
                environment.remove(name);
        }
        // An empty value leaves the variable out altogether, which is what the rows for the
        // built-in values need.
        if (!value.isEmpty())
            environment.insert(variable, value);
        const CtlRun run = runCtl({QStringLiteral("--help")}, environment);
        QCOMPARE(run.code, 0);
        const QString help = QString::fromUtf8(run.out);
        // The line break, the indent and the space after the name find the entry itself and not a
        // mention of the variable elsewhere in the help.
        const qsizetype at = help.indexOf(QStringLiteral("\n  ") + variable + u' ');
        QVERIFY2(at >= 0, qPrintable(help));
        // The entry ends where the next line starts with two spaces and a Q, as the names of these
        // settings do. Starting one further on keeps the search from finding the entry itself, and
        // for the last entry the rest of the help is taken.
        const qsizetype next = help.indexOf(QStringLiteral("\n  Q"), at + 1);
        const QString entry = help.mid(at, next < 0 ? -1 : next - at);
        // The added line break lets the last line of the entry match too, since the cut falls just
        // before its own. With a break on both sides the expected text has to be a complete line.
        QVERIFY2(
            (entry + u'\n').contains(QStringLiteral("\n                          ") + line + u'\n'),
            qPrintable(entry));
    }

    // The relay's values from settings.json in the help, said to come from there; a
    // variable set over one of them names the file's value it sets aside.
    void helpShowsTheRelayFromTheFile_data() {
        // Each row gives the bytes of settings.json, at most one variable, and the lines expected
        // under the setting's description.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("set"); // VARIABLE=value, or empty
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QStringList>("lines"); // under the description; DATA: the data folder
        // Sets all three relay values; the certificate is a bare file name without a folder.
        const QByteArray named =
            R"({"relay":{"host":"relay.venue.invalid","port":18883,"certificate":"r.pem"}})";
        // Two elements are two lines: the help breaks the text here because it is too long for
        // one.
        QTest::newRow("host from the file")
            << named << QString() << "QX7D_RELAY_HOST"
            << QStringList{"(now relay.venue.invalid, from settings.json;",
                           "default relay.qx7d.invalid)"};
        // One element: the adjacent literals join into a single line.
        QTest::newRow("port from the file") << named << QString() << "QX7D_RELAY_PORT"
                                            << QStringList{"(now 18883, from settings.json; "
                                                           "default 8883)"};
        // The bare name is looked for in the data folder, and the message shows the full path, so
        // the reader sees where the file was expected.
        QTest::newRow("certificate from the file, unreadable")
            << named << QString() << "QX7D_RELAY_CERT"
            << QStringList{"(now none: DATA/r.pem cannot be read,", "from settings.json)"};
        // A wrong port in the file falls back to the default without naming the rejected value,
        // unlike a wrong port in the variable.
        QTest::newRow("a port in the file that is not one")
            << QByteArray(R"({"relay":{"port":88830}})") << QString() << "QX7D_RELAY_PORT"
            << QStringList{"(now 8883, the default)"};
        // The variable wins over the file. The second line shows the file's value, so nobody
        // wonders why a change to the file has no effect.
        QTest::newRow("the variable over the file")
            << named << "QX7D_RELAY_HOST=127.0.0.1"
            << "QX7D_RELAY_HOST"
            << QStringList{"(now 127.0.0.1; default relay.qx7d.invalid)",
                           "(over settings.json's relay.venue.invalid)"};
        // A variable that is no port does not hide the file: the file's 18883 is used, not the
        // built-in 8883, and the rejected text is named.
        QTest::newRow("a variable that is no port, over the file")
            << named << "QX7D_RELAY_PORT=abc"
            << "QX7D_RELAY_PORT"
            << QStringList{"(now 18883, from settings.json;", "default 8883; not used: abc)"};
    }

    void helpShowsTheRelayFromTheFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, set);
        QFETCH(QString, variable);
        QFETCH(QStringList, lines);
        const TempAppData data;
        QVERIFY(QDir().mkpath(data.storeDir()));
        QFile settings(data.storeDir() + QStringLiteral("/settings.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(file) == file.size());
        // Closing writes out what is buffered; without it the child could find an empty file.
        settings.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Relay variables of the machine running the test would override the file under test, so
        // none may be left.
        for (const QString &name : environment.keys()) {
            if (name.startsWith(QLatin1String("QX7D_")))
                environment.remove(name);
        }
        // Split at the first equals sign: the name is before it, and everything after it, further
        // equals signs included, is the value.
        if (!set.isEmpty())
            environment.insert(set.section(u'=', 0, 0), set.section(u'=', 1));
        const CtlRun run = runCtl({QStringLiteral("--help")}, environment);
        QCOMPARE(run.code, 0);
        const QString help = QString::fromUtf8(run.out);
        const qsizetype at = help.indexOf(QStringLiteral("\n  ") + variable + u' ');
        QVERIFY2(at >= 0, qPrintable(help));
        // The same cut as in helpShowsTheValuesInForce: up to the next setting, or to the end of
        // the help.
        const qsizetype next = help.indexOf(QStringLiteral("\n  Q"), at + 1);
        const QString entry = help.mid(at, next < 0 ? -1 : next - at);
        // The column in which the help puts its descriptions; if the layout changes, this number
        // and the spaces in helpShowsTheValuesInForce have to change together.
        const QString indent(26, u' ');
        QString expected;
        // Every line brings its own break and indent, so the result matches only if the lines
        // follow each other directly and in this order.
        for (const QString &line : std::as_const(lines))
            expected += u'\n' + indent + line;
        // The slash is replaced along with the word, because the help writes the path with the
        // system's separators.
        expected.replace(QStringLiteral("DATA/"), QDir::toNativeSeparators(data.storeDir() + u'/'));
        QVERIFY2((entry + u'\n').contains(expected + u'\n'), qPrintable(entry));
    }

private:
    // qx7dctl with the data folder TempAppData points this process at.
    static Answer _run(const QStringList &arguments) {
        // Without an environment of its own the child takes over that of the test, so the caller
        // has to keep a TempAppData alive; otherwise the command would work on the user's real
        // files.
        const CtlRun run = runCtl(arguments);
        return {run.code, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
    }

    // Used by answers() alone. firstSteps() starts a simulator for each row, and the tests of the
    // help need none.
    SimProcess _sim;
};

// No window system is needed for these tests. The include that follows brings in the code moc
// generates for the class above.
QTEST_GUILESS_MAIN(TestQx7dctlAnswers)
#include "tst_qx7dctl_answers.moc"
