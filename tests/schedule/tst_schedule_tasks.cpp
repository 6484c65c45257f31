// The computer's scheduler: the systemd units and the Task Scheduler definition made for
// an entry, checked by systemd's own tools where it can be (the units verified, their
// calendar compared with the program's own), and the task registered under Wine.

#include "schedule/schedule_tasks.h"
#include "schedule/schedule_time.h"
#include "under_wine.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
    "    <Description>QX7D schedule 1a2b3c4d (power sequence on)</Description>\n"
    "    <URI>\\QX7D\\qx7d-schedule-1a2b3c4d</URI>\n"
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
    "      <Command>C:\\Users\\김\\AppData\\Local\\Programs\\QX7D\\qx7dctl.exe</Command>\n"
    "      <Arguments>schedule run 1a2b3c4d</Arguments>\n"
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
    void units() {
        const QByteArray service =
            ScheduleTasks::serviceUnit(weekly(1 | 64, QTime(7, 30)), "/opt/QX7D 1%$\"\\/qx7dctl");
        QCOMPARE(service,
                 QByteArray("[Unit]\n"
                            "Description=QX7D schedule 1a2b3c4d (power sequence on)\n"
                            "\n"
                            "[Service]\n"
                            "Type=oneshot\n"
                            "ExecStart=\"/opt/QX7D 1%%$\\\"\\\\/qx7dctl\" schedule run 1a2b3c4d\n"
                            "TimeoutStartSec=30min\n"));
        QCOMPARE(ScheduleTasks::timerUnit(once("2026-12-24T18:00")),
                 QByteArray("[Unit]\n"
                            "Description=QX7D schedule 00ff00ff (bridge 192.168.0.23 off)\n"
                            "\n"
                            "[Timer]\n"
                            "OnCalendar=2026-12-24 18:00:00\n"
                            "Persistent=true\n"
                            "AccuracySec=1s\n"
                            "\n"
                            "[Install]\n"
                            "WantedBy=timers.target\n"));
    }

    void taskXml() {
        const QString weeklyXml = ScheduleTasks::taskXml(
            weekly(1 | 64, QTime(7, 30)), "C:/Users/김/AppData/Local/Programs/QX7D/qx7dctl.exe");
        const QStringList lines = weeklyXml.split(u'\n');
        const QStringList expected = QString::fromUtf8(kWeeklyXml).split(u'\n');
        for (qsizetype i = 0; i < std::min(lines.size(), expected.size()); ++i)
            QCOMPARE(lines[i], expected[i]);
        QCOMPARE(lines.size(), expected.size());
        const QString onceXml =
            ScheduleTasks::taskXml(once("2026-12-24T18:00:15"), "C:/Q&X <7D>/qx7dctl.exe");
        QVERIFY(onceXml.contains("    <TimeTrigger>\n"
                                 "      <StartBoundary>2026-12-24T18:00:15</StartBoundary>\n"
                                 "      <Enabled>true</Enabled>\n"
                                 "    </TimeTrigger>"));
        QVERIFY(onceXml.contains("<Command>C:\\Q&amp;X &lt;7D&gt;\\qx7dctl.exe</Command>"));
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
        // qx7dctl at a path with what a unit file would otherwise read as special.
        const QString folder = dir.filePath("Q X7D %h $HOME");
        QVERIFY(QDir().mkpath(folder));
        const QString ctl = folder + "/qx7dctl";
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), ctl));
        ScheduleTasks::Settings settings;
        settings.kind = ScheduleTasks::Kind::SystemdUser;
        settings.ctlPath = ctl;
        settings.unitFolder = dir.filePath("units");
        // No manager to reach: an environment without a user bus.
        settings.systemctl = QStringLiteral("/bin/false");
        const ScheduleTasks tasks(settings);
        ScheduleFile::Content content;
        content.entries = {weekly(1 | 64, QTime(7, 30)), once("2026-12-24T18:00")};
        const QString why = QCoro::waitFor(tasks.sync(content));
        QVERIFY2(why.contains("no systemd user service manager"), qPrintable(why));

        const QStringList units = QDir(settings.unitFolder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(units,
                 (QStringList{"qx7d-schedule-00ff00ff.service", "qx7d-schedule-00ff00ff.timer",
                              "qx7d-schedule-1a2b3c4d.service", "qx7d-schedule-1a2b3c4d.timer"}));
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
                 (QStringList{"qx7d-schedule-00ff00ff.service", "qx7d-schedule-00ff00ff.timer"}));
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
    // Registered through schtasks from a definition Task Scheduler takes, and removed.
    // Wine keeps the definition's registration and settings (not its triggers,
    // principal or action) and cannot list tasks: the program says so.
    void registeredWithTaskScheduler() {
        if (!underWine())
            QSKIP("reads the task back from where Wine keeps it");
        ScheduleTasks::Settings settings;
        settings.kind = ScheduleTasks::Kind::TaskScheduler;
        settings.ctlPath = QStringLiteral("C:/Program Files/QX7D/qx7dctl.exe");
        const ScheduleTasks tasks(settings);
        ScheduleFile::Content content;
        content.entries = {weekly(1 | 64, QTime(7, 30))};
        const QString why = QCoro::waitFor(tasks.sync(content));
        QVERIFY2(why.contains("cannot be listed"), qPrintable(why));
        const QString stored =
            QStringLiteral("C:/windows/system32/tasks/QX7D/qx7d-schedule-1a2b3c4d");
        const QString text = QString::fromUtf8(readAll(stored));
        QVERIFY2(
            text.contains("<Description>QX7D schedule 1a2b3c4d (power sequence on)</Description>"),
            qPrintable(text));
        QVERIFY(text.contains("<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"));
        QVERIFY(text.contains("<StartWhenAvailable>true</StartWhenAvailable>"));
        QVERIFY(text.contains("<ExecutionTimeLimit>PT30M</ExecutionTimeLimit>"));
        QCOMPARE(QCoro::waitFor(tasks.remove("1a2b3c4d")), QString());
        QVERIFY(!QFile::exists(stored));
    }
#endif
};

QTEST_GUILESS_MAIN(TestScheduleTasks)
#include "tst_schedule_tasks.moc"
