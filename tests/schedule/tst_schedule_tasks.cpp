// The computer's scheduler: the systemd units and the Task Scheduler definition made for
// an entry, checked by systemd's own tools where it can be (the units verified, their
// calendar compared with the program's own), and the task registered under Wine.

#include "result_text.h"
#include "schedule/schedule_tasks.h"
#include "schedule/schedule_time.h"
#include "stand_in_manager.h"
#include "under_wine.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

Q_DECLARE_METATYPE(ScheduleEntry)

namespace {

ScheduleEntry weekly(int days, QTime time, const QString &id = QStringLiteral("1a2b3c4d")) {
    ScheduleEntry entry;
    entry.id = id;
    entry.days = days;
    entry.time = time;
    entry.created = QDateTime(QDate(2026, 12, 16), QTime(19, 0), QTimeZone("Asia/Seoul"));
    return entry;
}

ScheduleEntry once(const QString &wall) {
    ScheduleEntry entry;
    entry.id = QStringLiteral("00ff00ff");
    entry.once = WallTime::parse(wall);
    entry.action = {ScheduleAction::Kind::BridgeOff, {"192.168.0.23", QStringLiteral("앰프")}};
    return entry;
}

// The definition of a weekly entry, as Task Scheduler takes it.
const char kWeeklyXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
    "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
    "  <RegistrationInfo>\n"
    "    <Description>QX7D schedule 1a2b3c4d</Description>\n"
    "    <URI>\\qx7d-schedule-MARK-1a2b3c4d</URI>\n"
    "  </RegistrationInfo>\n"
    "  <Triggers>\n"
    "    <CalendarTrigger>\n"
    "      <StartBoundary>2026-12-16T07:30:00</StartBoundary>\n"
    "      <Enabled>true</Enabled>\n"
    "      <ScheduleByWeek>\n"
    "        <DaysOfWeek>\n"
    "          <Monday/>\n"
    "          <Sunday/>\n"
    "        </DaysOfWeek>\n"
    "        <WeeksInterval>1</WeeksInterval>\n"
    "      </ScheduleByWeek>\n"
    "    </CalendarTrigger>\n"
    "  </Triggers>\n"
    "  <Principals>\n"
    "    <Principal id=\"Author\">\n"
    "      <LogonType>InteractiveToken</LogonType>\n"
    "      <RunLevel>LeastPrivilege</RunLevel>\n"
    "    </Principal>\n"
    "  </Principals>\n"
    "  <Settings>\n"
    "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
    "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
    "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
    "    <StartWhenAvailable>true</StartWhenAvailable>\n"
    "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\n"
    "    <WakeToRun>false</WakeToRun>\n"
    "    <ExecutionTimeLimit>PT30M</ExecutionTimeLimit>\n"
    "    <Enabled>true</Enabled>\n"
    "  </Settings>\n"
    "  <Actions Context=\"Author\">\n"
    "    <Exec>\n"
    "      <Command>C:\\Users\\김\\AppData\\Local\\Programs\\QX7D\\qx7dctlw.exe</Command>\n"
    "      <Arguments>schedule run 1a2b3c4d --appdata "
    "&quot;C:\\Users\\김\\AppData\\Roaming&quot;</Arguments>\n"
    "    </Exec>\n"
    "  </Actions>\n"
    "</Task>\n";

#ifdef Q_OS_WIN
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
#endif

} // namespace

class TestScheduleTasks : public QObject {
    Q_OBJECT

private slots:
    // The units name the entry by its id and carry the data folder; what systemd would
    // read as an escape, a specifier or a variable is written to stand for itself.
    void units() {
        const QString appData = QStringLiteral("/home/김 %h/$HOME \"1\"");
        const QByteArray service = ScheduleTasks::serviceUnit(weekly(1 | 64, QTime(7, 30)),
                                                              "/opt/QX7D 1%$\"\\/qx7dctl", appData);
        QCOMPARE(service,
                 QByteArray("[Unit]\n"
                            "Description=QX7D schedule 1a2b3c4d\n"
                            "\n"
                            "[Service]\n"
                            "Type=oneshot\n"
                            "ExecStart=\"/opt/QX7D 1%%$\\\"\\\\/qx7dctl\" schedule run 1a2b3c4d "
                            "--appdata \"/home/김 %%h/$$HOME \\\"1\\\"\"\n"
                            "TimeoutStartSec=30min\n"));
        QCOMPARE(ScheduleTasks::timerUnit(once("2026-12-24T18:00")),
                 QByteArray("[Unit]\n"
                            "Description=QX7D schedule 00ff00ff\n"
                            "\n"
                            "[Timer]\n"
                            "OnCalendar=2026-12-24 18:00:00\n"
                            "Persistent=true\n"
                            "AccuracySec=1s\n"
                            "\n"
                            "[Install]\n"
                            "WantedBy=timers.target\n"));
    }

    // One data folder's tasks are told from another's by their names.
    void namesCarryTheFolder() {
        const QString a = ScheduleTasks::taskName("1a2b3c4d", "/home/a/.local/share");
        QVERIFY2(QRegularExpression("^qx7d-schedule-[0-9a-f]{8}-1a2b3c4d$").match(a).hasMatch(),
                 qPrintable(a));
        QCOMPARE(ScheduleTasks::taskName("1a2b3c4d", "/home/a/./x/../.local/share/"), a);
        QVERIFY(ScheduleTasks::taskName("1a2b3c4d", "/home/b/.local/share") != a);
#ifdef Q_OS_WIN
        QCOMPARE(ScheduleTasks::taskName("1a2b3c4d", "C:\\Users\\KIM\\AppData\\Roaming"),
                 ScheduleTasks::taskName("1a2b3c4d", "c:/users/kim/appdata/roaming"));
#endif
    }

    void taskXml() {
        const QString appData = QStringLiteral("C:/Users/김/AppData/Roaming");
        const QString weeklyXml =
            ScheduleTasks::taskXml(weekly(1 | 64, QTime(7, 30)),
                                   "C:/Users/김/AppData/Local/Programs/QX7D/qx7dctlw.exe", appData);
        const QStringList lines = weeklyXml.split(u'\n');
        const QStringList expected = QString::fromUtf8(kWeeklyXml)
                                         .replace("MARK", ScheduleTasks::folderMark(appData))
                                         .split(u'\n');
        for (qsizetype i = 0; i < std::min(lines.size(), expected.size()); ++i)
            QCOMPARE(lines[i], expected[i]);
        QCOMPARE(lines.size(), expected.size());
        const QString onceXml = ScheduleTasks::taskXml(once("2026-12-24T18:00:15"),
                                                       "C:/Q&X <7D>/qx7dctlw.exe", "D:/A&B <C>");
        QVERIFY(onceXml.contains("    <TimeTrigger>\n"
                                 "      <StartBoundary>2026-12-24T18:00:15</StartBoundary>\n"
                                 "      <Enabled>true</Enabled>\n"
                                 "    </TimeTrigger>"));
        QVERIFY(onceXml.contains("<Command>C:\\Q&amp;X &lt;7D&gt;\\qx7dctlw.exe</Command>"));
        QVERIFY(onceXml.contains(
            "<Arguments>schedule run 00ff00ff --appdata &quot;D:\\A&amp;B &lt;C&gt;&quot;"
            "</Arguments>"));
        // A drive's root: the backslash before the closing quote is doubled, so that it
        // does not escape the quote.
        QCOMPARE(ScheduleTasks::taskArguments("e1", "E:\\"),
                 "schedule run e1 --appdata \"E:\\\\\"");
    }

    // What a setup file or a hand edit puts in an entry's bridge never reaches a unit or
    // a task definition: they name the entry by its id alone, and qx7dctl reads the rest
    // from the file when it runs.
    void definitionsHoldTheIdAlone_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("name");
        QTest::newRow("a section and a command after line breaks")
            << "127.0.0.1:18082\n[Service]\nExecStartPre=/bin/sh -c 'touch /tmp/qx7d-owned'"
            << "앰프";
        QTest::newRow("carriage returns") << "192.168.0.23"
                                          << "amp\r[Install]\rWantedBy=default.target";
        QTest::newRow("specifiers") << "192.168.0.23"
                                    << "%h %u %%";
        QTest::newRow("a line that continues") << "192.168.0.23"
                                               << "amp \\";
        QTest::newRow("a control character and markup")
            << "192.168.0.23" << QStringLiteral("a\x01mp</Description><Exec>");
    }
    void definitionsHoldTheIdAlone() {
        QFETCH(QString, ip);
        QFETCH(QString, name);
        ScheduleEntry entry = once("2026-12-24T18:00");
        entry.action.bridge = {ip, name};
        // The lines of each unit as systemd reads them: sections and keys.
        const auto skeleton = [](const QByteArray &unit) {
            QStringList lines;
            for (const QByteArray &line : unit.split('\n')) {
                if (line.startsWith('['))
                    lines << QString::fromUtf8(line);
                else if (line.contains('='))
                    lines << QString::fromUtf8(line.left(line.indexOf('=')));
            }
            return lines;
        };
        const QByteArray service =
            ScheduleTasks::serviceUnit(entry, "/usr/bin/qx7dctl", "/home/u/.local/share");
        const QByteArray timer = ScheduleTasks::timerUnit(entry);
        QCOMPARE(skeleton(service), (QStringList{"[Unit]", "Description", "[Service]", "Type",
                                                 "ExecStart", "TimeoutStartSec"}));
        QCOMPARE(skeleton(timer),
                 (QStringList{"[Unit]", "Description", "[Timer]", "OnCalendar", "Persistent",
                              "AccuracySec", "[Install]", "WantedBy"}));
        const QString xml =
            ScheduleTasks::taskXml(entry, "C:/QX7D/qx7dctlw.exe", "C:/Users/u/AppData/Roaming");
        for (const QString &text : {QString::fromUtf8(service), QString::fromUtf8(timer), xml}) {
            QVERIFY2(!text.contains(ip) && !text.contains(name.left(3)), qPrintable(text));
            QVERIFY(text.contains("QX7D schedule 00ff00ff"));
        }
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    }

    // The tasks are the entries switched on whose ids are the program's own.
    void compare_data() {
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("stray");
        QTest::newRow("equal") << QStringList{"a", "b"} << QStringList{} << QStringList{};
        QTest::newRow("one removed by hand")
            << QStringList{"a"} << QStringList{"b"} << QStringList{};
        QTest::newRow("one of an entry off")
            << QStringList{"a", "b", "c"} << QStringList{} << QStringList{"c"};
        QTest::newRow("one of an entry gone")
            << QStringList{"a", "b", "z"} << QStringList{} << QStringList{"z"};
    }
    void compare() {
        QFETCH(QStringList, registered);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, stray);
        ScheduleFile::Content content;
        content.entries = {weekly(1, QTime(7, 0), "a"), weekly(2, QTime(7, 0), "b"),
                           weekly(4, QTime(7, 0), "c"), weekly(4, QTime(7, 0), "x y")};
        content.entries[2].enabled = false;
        const ScheduleTasks::Difference difference = ScheduleTasks::compare(content, registered);
        QCOMPARE(difference.missing, missing);
        QCOMPARE(difference.stray, stray);
    }

#ifndef Q_OS_WIN
    // Written by sync() where no user service manager runs (this test's own folder),
    // the units pass systemd's check, and a unit of an entry gone is removed.
    void unitsPassSystemdsCheck() {
        const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
        QVERIFY2(!analyze.isEmpty(), "systemd-analyze is not installed (scripts/setup)");
        QTemporaryDir dir;
        // qx7dctl, and the data folder, at paths with what a unit file would otherwise read
        // as special.
        const QString folder = dir.filePath("Q X7D %h $HOME");
        QVERIFY(QDir().mkpath(folder));
        const QString ctl = folder + "/qx7dctl";
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), ctl));
        ScheduleTasks::Settings settings;
        settings.kind = ScheduleTasks::Kind::SystemdUser;
        settings.ctlPath = ctl;
        settings.appData = dir.filePath("data \"q\" 'q' %h ${HOME} $HOME \\ ;");
        settings.unitFolder = dir.filePath("units");
        // No manager to reach: an environment without a user bus.
        settings.systemctl = StandInManager::systemctl();
        const ScheduleTasks tasks(settings);
        ScheduleFile::Content content;
        content.entries = {weekly(1 | 64, QTime(7, 30)), once("2026-12-24T18:00")};
        const QString why = QCoro::waitFor(tasks.sync(content));
        QVERIFY2(why.contains("no systemd user service manager"), qPrintable(why));

        const QString a = ScheduleTasks::taskName("00ff00ff", settings.appData);
        const QString b = ScheduleTasks::taskName("1a2b3c4d", settings.appData);
        const QStringList units = QDir(settings.unitFolder).entryList(QDir::Files, QDir::Name);
        QStringList expected{a + ".service", a + ".timer", b + ".service", b + ".timer"};
        expected.sort();
        QCOMPARE(units, expected);
        QProcess verify;
        QStringList paths;
        for (const QString &unit : units)
            paths << QDir(settings.unitFolder).filePath(unit);
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, QStringList{"verify"} + paths);
        QVERIFY(verify.waitForFinished(60000));
        const QByteArray said = verify.readAll();
        QVERIFY2(verify.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());

        const ScheduleTasks::Registered registered = QCoro::waitFor(tasks.registered());
        QCOMPARE(registered.ids, (QStringList{"00ff00ff", "1a2b3c4d"}));
        QVERIFY(!registered.problem.isEmpty());

        content.entries.removeFirst();
        QCoro::waitFor(tasks.sync(content));
        QCOMPARE(QDir(settings.unitFolder).entryList(QDir::Files, QDir::Name),
                 (QStringList{a + ".service", a + ".timer"}));
    }

    // A path a unit cannot carry as it is (a line break would start a line of its own) is
    // refused, and no unit is written.
    void unfitPathsRefused_data() {
        QTest::addColumn<QString>("ctl");
        QTest::addColumn<QString>("appData");
        QTest::newRow("a data folder with a section after a line break")
            << "/usr/bin/qx7dctl"
            << "/home/u/x\n[Service]\nExecStartPre=/bin/sh -c 'touch /tmp/qx7d-owned'";
        QTest::newRow("a program with a tab") << "/opt/q\tx/qx7dctl"
                                              << "/home/u/.local/share";
        QTest::newRow("a carriage return") << "/usr/bin/qx7dctl"
                                           << "/home/u/x\r";
    }
    void unfitPathsRefused() {
        QFETCH(QString, ctl);
        QFETCH(QString, appData);
        QTemporaryDir dir;
        ScheduleTasks::Settings settings;
        settings.kind = ScheduleTasks::Kind::SystemdUser;
        settings.ctlPath = ctl;
        settings.appData = appData;
        settings.unitFolder = dir.filePath("units");
        settings.systemctl = StandInManager::systemctl();
        ScheduleFile::Content content;
        content.entries = {weekly(1 | 64, QTime(7, 30))};
        const ScheduleTasks::Synced synced = QCoro::waitFor(ScheduleTasks(settings).apply(content));
        QCOMPARE(synced.refused.size(), 1);
        QVERIFY2(synced.refused[0].contains("control character"), qPrintable(synced.refused[0]));
        QCOMPARE(QDir(settings.unitFolder).entryList(QDir::Files), QStringList());
    }

    // systemd's calendar and the program's agree on when an entry comes due, in zones
    // with and without clock changes.
    void calendarAgrees_data() {
        QTest::addColumn<ScheduleEntry>("entry");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("base");
        QTest::newRow("Sunday, Seoul") << weekly(64, QTime(7, 30)) << "Asia/Seoul"
                                       << "2026-12-16 08:00";
        QTest::newRow("weekdays over the year's end") << weekly(0x1F, QTime(23, 30)) << "Asia/Seoul"
                                                      << "2026-12-30 12:00";
        QTest::newRow("daily across the clocks going back")
            << weekly(0x7F, QTime(2, 30)) << "Europe/Berlin"
            << "2026-10-23 12:00";
        QTest::newRow("once") << once("2026-12-24T18:00") << "Asia/Seoul"
                              << "2026-12-16 08:00";
    }
    void calendarAgrees() {
        QFETCH(ScheduleEntry, entry);
        QFETCH(QString, zone);
        QFETCH(QString, base);
        QProcess calendar;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TZ", zone);
        env.insert("LC_ALL", "C");
        calendar.setProcessEnvironment(env);
        calendar.start(QStandardPaths::findExecutable("systemd-analyze"),
                       {"calendar", "--iterations=4", "--base-time=" + base,
                        ScheduleTasks::onCalendar(entry)});
        QVERIFY(calendar.waitForFinished(60000));
        QCOMPARE(calendar.exitCode(), 0);
        // "    (in UTC): Sun 2026-12-20 22:30:00 UTC"
        static const QRegularExpression utc("\\(in UTC\\): \\w+ (\\S+ \\S+) UTC");
        QStringList theirs;
        for (const QString &line :
             QString::fromUtf8(calendar.readAllStandardOutput()).split('\n')) {
            const QRegularExpressionMatch m = utc.match(line);
            if (m.hasMatch())
                theirs << m.captured(1);
        }
        QStringList ours;
        QDateTime after = QDateTime::fromString(base, "yyyy-MM-dd HH:mm");
        after = QDateTime(after.date(), after.time(), QTimeZone(zone.toUtf8()));
        for (int i = 0; i < 4; ++i) {
            const Occurrence next = ScheduleTime::next(entry, after);
            if (!next.isValid())
                break;
            ours << next.due.toUTC().toString("yyyy-MM-dd HH:mm:ss");
            after = next.due;
        }
        QVERIFY(!ours.isEmpty());
        QCOMPARE(theirs, ours);
    }
#else
    // Registered through Task Scheduler's own interface in its root folder, where a
    // standard user may register, read back, and removed; the task an earlier version
    // made in its folder "QX7D" is replaced, and the folder goes. Wine keeps a
    // definition's registration and settings (not its triggers, principal or action) and
    // cannot list tasks: the program says so.
    void registeredWithTaskScheduler() {
        if (!underWine())
            QSKIP("reads the task back from where Wine keeps it");
        QTemporaryDir appData;
        ScheduleTasks::Settings settings;
        settings.kind = ScheduleTasks::Kind::TaskScheduler;
        settings.ctlPath = QStringLiteral("C:/Program Files/QX7D/qx7dctlw.exe");
        settings.appData = appData.path();
        const ScheduleTasks tasks(settings);

        // The earlier version's task, registered as that version did.
        QTemporaryDir dir;
        QFile old(dir.filePath("old.xml"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("<?xml version=\"1.0\"?><Task version=\"1.2\" xmlns=\"http://schemas.microsoft."
                  "com/windows/2004/02/mit/task\"><RegistrationInfo><Description>QX7D schedule "
                  "1a2b3c4d (power sequence on)</Description></RegistrationInfo><Actions><Exec>"
                  "<Command>C:\\QX7D\\qx7dctl.exe</Command></Exec></Actions></Task>");
        old.close();
        QProcess schtasks;
        schtasks.start("schtasks", {"/Create", "/XML", QDir::toNativeSeparators(old.fileName()),
                                    "/TN", "\\QX7D\\qx7d-schedule-1a2b3c4d", "/F"});
        QVERIFY(schtasks.waitForFinished(60000));
        QVERIFY(QFile::exists(wineTaskFile("QX7D/qx7d-schedule-1a2b3c4d")));

        ScheduleFile::Content content;
        content.entries = {weekly(1 | 64, QTime(7, 30))};
        const ScheduleTasks::Synced synced = QCoro::waitFor(tasks.apply(content));
        QVERIFY2(synced.ok(), qPrintable(synced.text()));
        QVERIFY2(synced.warning.contains("cannot be listed"), qPrintable(synced.warning));
        const QString stored = wineTaskFile(ScheduleTasks::taskName("1a2b3c4d", appData.path()));
        const QString text = QString::fromUtf8(readAll(stored));
        QVERIFY2(text.contains("<Description>QX7D schedule 1a2b3c4d</Description>"),
                 qPrintable(text));
        QVERIFY(text.contains("<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"));
        QVERIFY(text.contains("<StartWhenAvailable>true</StartWhenAvailable>"));
        QVERIFY(text.contains("<ExecutionTimeLimit>PT30M</ExecutionTimeLimit>"));
        QVERIFY(!QFile::exists(wineTaskFile("QX7D/qx7d-schedule-1a2b3c4d")));
        QVERIFY(!QFileInfo::exists(wineTaskFile("QX7D")));

        QCOMPARE(failureText(QCoro::waitFor(tasks.remove("1a2b3c4d"))), QString());
        QVERIFY(!QFile::exists(stored));
    }

    // Task Scheduler refuses the task (here: it cannot write where it keeps it, as it
    // refuses a standard user what needs more rights): the refusal comes back, with the
    // scheduler's reason.
    void refusedByTaskScheduler() {
        if (!underWine())
            QSKIP("blocks the task where Wine keeps it");
        QTemporaryDir appData;
        ScheduleTasks::Settings settings;
        settings.kind = ScheduleTasks::Kind::TaskScheduler;
        settings.ctlPath = QStringLiteral("C:/Program Files/QX7D/qx7dctlw.exe");
        settings.appData = appData.path();
        const QString blocked = wineTaskFile(ScheduleTasks::taskName("1a2b3c4d", appData.path()));
        QVERIFY(QDir().mkpath(blocked));
        ScheduleFile::Content content;
        content.entries = {weekly(1 | 64, QTime(7, 30)), once("2026-12-24T18:00")};
        const ScheduleTasks::Synced synced = QCoro::waitFor(ScheduleTasks(settings).apply(content));
        QCOMPARE(synced.refused.size(), 1);
        QVERIFY2(synced.refused[0].contains("refused the task") &&
                     synced.refused[0].contains("0x80070005"),
                 qPrintable(synced.refused[0]));
        QVERIFY(QFile::exists(wineTaskFile(ScheduleTasks::taskName("00ff00ff", appData.path()))));
        QDir(blocked).removeRecursively();
        QCOMPARE(failureText(QCoro::waitFor(ScheduleTasks(settings).remove("00ff00ff"))),
                 QString());
    }

    // A path with %NAME% would be expanded by Task Scheduler when the task starts: no
    // task is made of it.
    void variableInPathRefused() {
        if (!underWine())
            QSKIP("reaches this system's Task Scheduler");
        ScheduleTasks::Settings settings;
        settings.kind = ScheduleTasks::Kind::TaskScheduler;
        settings.ctlPath = QStringLiteral("C:/Program Files/QX7D/qx7dctlw.exe");
        settings.appData = QStringLiteral("C:/Users/%USERNAME%/AppData/Roaming");
        ScheduleFile::Content content;
        content.entries = {weekly(1 | 64, QTime(7, 30))};
        const ScheduleTasks::Synced synced = QCoro::waitFor(ScheduleTasks(settings).apply(content));
        QCOMPARE(synced.refused.size(), 1);
        QVERIFY2(synced.refused[0].contains("%NAME%"), qPrintable(synced.refused[0]));
    }
#endif
};

QTEST_GUILESS_MAIN(TestScheduleTasks)
#include "tst_schedule_tasks.moc"
