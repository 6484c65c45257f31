// What a crash leaves behind and the note of it: where the Linux kernel sent the core,
// as the system's settings say (a file, systemd-coredump, another program, or none for a
// size limit of 0); the reports in the folder told once each; and the real application
// ended by a fatal signal, its note written, the core found where the note says, and
// the note told at the next start and not again. (Under Wine a crash of the Windows
// program and its minidump are the windows_crash test.)

#include "base/core_destination.h"
#include "base/crash_report.h"
#include "temp_app_data.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files the folder holds, but the list of those told.
[[maybe_unused]] QStringList reportsIn(const QString &folder) {
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    names.removeAll(QStringLiteral("told.txt"));
    return names;
}

} // namespace

class TestCrashReport : public QObject {
    Q_OBJECT

private slots:
    void whereTheCoreWent_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("usesPid");
        QTest::addColumn<qint64>("limit"); // -1: unlimited
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("told"); // a part of it
        const QString systemd =
            QStringLiteral("|/lib/systemd/systemd-coredump %P %u %g %s %t 9223372036854775808 %h");
        QTest::newRow("core, beside the working folder")
            << "core" << false << qint64(-1) << "/home/booth/core"
            << "코어 파일: /home/booth/core";
        QTest::newRow("core with the process's number")
            << "core" << true << qint64(-1) << "/home/booth/core.4242"
            << "/home/booth/core.4242";
        QTest::newRow("a number already in the pattern is not added again")
            << "core.%p" << true << qint64(-1) << "/home/booth/core.4242"
            << "core.4242";
        // %e is the process's name, which the kernel keeps to 15 bytes.
        QTest::newRow("a folder of the system's, every specifier")
            << "/var/crash/%e-%p-%u-%g-%s-%t-%h-%%-%c" << false << qint64(-1)
            << "/var/crash/qx7d-applicatio-4242-1000-1000-11-1736901000-booth-%-"
               "18446744073709551615"
            << "/var/crash/qx7d-applicatio-4242";
        QTest::newRow("the program's path with its slashes turned")
            << "/cores/%E.core" << false << qint64(4096) << "/cores/!opt!qx7d!qx7d-application.core"
            << "/cores/!opt!qx7d!qx7d-application.core";
        QTest::newRow("an unknown specifier dropped")
            << "core.%z%p" << false << qint64(-1) << "/home/booth/core.4242"
            << "core.4242";
        QTest::newRow("an empty pattern is core") << "" << false << qint64(-1) << "/home/booth/core"
                                                  << "/home/booth/core";
        QTest::newRow("a size limit of 0: no core")
            << "core" << false << qint64(0) << "/home/booth/core"
            << "남지 않았습니다";
        QTest::newRow("systemd-coredump") << systemd << false << qint64(-1) << ""
                                          << "\"coredumpctl info 4242\"";
        QTest::newRow("systemd-coredump, a size limit of 0") << systemd << false << qint64(0) << ""
                                                             << "0이어서 기록만 있고";
        QTest::newRow("another program")
            << "|/usr/share/apport/apport -p%p -s%s -c%c -d%d -P%P -u%u -g%g -- %E" << false
            << qint64(-1) << ""
            << "/usr/share/apport/apport 프로그램에 넘겨졌습니다";
    }
    void whereTheCoreWent() {
        QFETCH(QString, pattern);
        QFETCH(bool, usesPid);
        QFETCH(qint64, limit);
        QFETCH(QString, path);
        QFETCH(QString, told);
        CoreDestination core;
        core.pattern = pattern;
        core.usesPid = usesPid;
        if (limit >= 0)
            core.limit = quint64(limit);
        core.pid = 4242;
        core.uid = 1000;
        core.gid = 1000;
        core.signal = 11;
        core.time = QDateTime::fromSecsSinceEpoch(1736901000);
        core.executable = QStringLiteral("/opt/qx7d/qx7d-application");
        core.workingFolder = QStringLiteral("/home/booth");
        core.host = QStringLiteral("booth");
        QCOMPARE(core.path(), path);
        QVERIFY2(core.told(true).contains(told), qPrintable(core.told(true)));
    }

    // A file the pattern names, not there at the next start, is said to be missing.
    void aCoreFileSinceRemoved() {
        CoreDestination core;
        core.pattern = QStringLiteral("/var/crash/core.%p");
        core.pid = 17;
        QVERIFY(core.told(false).contains(QStringLiteral("/var/crash/core.17")));
        QVERIFY(core.told(false).contains(QStringLiteral("지금은 없습니다")));
    }

    // The reports of the folder, oldest first, each told once; the list of those told
    // keeps no name of a report removed since.
    void toldOnce() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const auto add = [&](const QString &name, const QByteArray &bytes, int minutesAgo) {
            const QString path = folder.filePath(name);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            file.close();
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                                     QFileDevice::FileModificationTime));
        };
        add("qx7d-20270110-081500-311.dmp", "MDMP....", 300);
        add("qx7d-4242-1736901000.crash",
            "program=qx7d\npid=4242\ncwd=/home/booth\ncore_pattern=core\ncore_uses_pid=0\n"
            "core_limit=unlimited\nsignal=6\ntime=1736901000\n",
            200);
        add("qx7d-20270115-093000-4250.dmp", "MDMP....", 100);
        add("notes.txt", "the person's own", 50);
        add("qx7d-20270115-093500-4251.dmp", "", 40); // a dump that was never written
        QList<CrashReport::Report> reports = CrashReport::untold(folder.path());
        QCOMPARE(reports.size(), 3);
        QCOMPARE(reports.at(0).pid, qint64(311));
        QCOMPARE(reports.at(0).program, QStringLiteral("qx7d"));
        QCOMPARE(reports.at(0).time, QDateTime(QDate(2027, 1, 10), QTime(8, 15)));
        QCOMPARE(reports.at(1).pid, qint64(4242));
        QCOMPARE(reports.at(1).time, QDateTime::fromSecsSinceEpoch(1736901000));
        QVERIFY2(reports.at(1).core.contains(QStringLiteral("/home/booth/core")),
                 qPrintable(reports.at(1).core));
        QCOMPARE(reports.at(2).pid, qint64(4250));
        QCOMPARE(reports.at(2).core, QString());

        CrashReport::markTold(folder.path(), reports.mid(0, 2));
        reports = CrashReport::untold(folder.path());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.at(0).pid, qint64(4250));
        CrashReport::markTold(folder.path(), reports);
        QVERIFY(CrashReport::untold(folder.path()).isEmpty());

        // The person removed one; a new crash comes.
        QVERIFY(QFile::remove(folder.filePath("qx7d-20270110-081500-311.dmp")));
        add("qx7d-20270116-100000-5000.dmp", "MDMP....", 0);
        reports = CrashReport::untold(folder.path());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.at(0).pid, qint64(5000));
        CrashReport::markTold(folder.path(), reports);
        const QByteArray told = readFile(CrashReport::toldFile(folder.path()));
        QVERIFY(!told.contains("-311.dmp"));
        QVERIFY(told.contains("-4242-1736901000.crash"));
        QVERIFY(told.contains("-5000.dmp"));
    }

    void theFolder() {
        TempAppData appData;
#ifdef Q_OS_WIN
        const QByteArray before = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", QFile::encodeName(appData.path()));
        QCOMPARE(CrashReport::folder(appData.storeDir()),
                 QDir::toNativeSeparators(appData.path() + "/QX7D/crashes"));
        qputenv("LOCALAPPDATA", before);
#else
        QCOMPARE(CrashReport::folder(appData.storeDir()),
                 QDir::toNativeSeparators(appData.storeDir() + "/crashes"));
#endif
    }

    // The real application, ended by a fatal signal while it runs: its note is there,
    // the core is where the note says, and the next start tells it, once.
    void theApplicationEndedBySignal_data() {
        QTest::addColumn<int>("signal");
#ifdef Q_OS_LINUX
        QTest::newRow("a segmentation fault") << int(SIGSEGV);
        QTest::newRow("an abort") << int(SIGABRT);
        QTest::newRow("a bus error") << int(SIGBUS);
#endif
    }
    void theApplicationEndedBySignal() {
#ifndef Q_OS_LINUX
        QSKIP("the Windows program's minidump is the windows_crash test's");
#elif defined(QX7D_SANITIZED)
        QSKIP("built with the sanitizers, whose own handlers report a crash");
#else
        QFETCH(int, signal);
        TempAppData appData;
        QTemporaryDir working;
        QVERIFY(working.isValid());
        const QString crashes = CrashReport::folder(appData.storeDir());
        QProcess app;
        app.setProgram(QStringLiteral(QX7D_APP_PATH));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(working.path());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        // The application's own limit, not the system's: a core is written, wherever
        // the system sends it.
        app.setChildProcessModifier([] {
            rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &unlimited);
        });
        app.start();
        QVERIFY(app.waitForStarted(30000));
        // Running once it holds the registry's lock: its handler was installed before.
        const QString lock = appData.storeDir() + "/application.lock";
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(lock); }, 60000));
        QVERIFY(reportsIn(crashes).isEmpty());
        const qint64 pid = app.processId();
        QCOMPARE(::kill(pid_t(pid), signal), 0);
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::CrashExit);
        QCOMPARE(app.exitCode(), signal);

        const QStringList notes = reportsIn(crashes);
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.at(0).startsWith(QStringLiteral("qx7d-%1-").arg(pid)),
                 qPrintable(notes.at(0)));
        QVERIFY(notes.at(0).endsWith(".crash"));
        const QByteArray note = readFile(QDir(crashes).filePath(notes.at(0)));
        QVERIFY2(note.contains("\nsignal=" + QByteArray::number(signal) + "\n"), note.constData());
        const QList<CrashReport::Report> untold = CrashReport::untold(crashes);
        QCOMPARE(untold.size(), 1);
        QCOMPARE(untold.at(0).pid, pid);
        QCOMPARE(untold.at(0).program, QStringLiteral("qx7d"));
        // Where this system sent the core, as the kernel did.
        const QString pattern =
            QString::fromUtf8(readFile("/proc/sys/kernel/core_pattern")).trimmed();
        if (pattern.startsWith('|')) {
            QVERIFY2(untold.at(0).core.contains(pattern.mid(1).section(' ', 0, 0)) ||
                         untold.at(0).core.contains("coredumpctl"),
                     qPrintable(untold.at(0).core));
        } else if (!pattern.startsWith('/')) {
            // Written beside the working folder: the one file there, named in the note.
            const QStringList cores = QDir(working.path()).entryList(QDir::Files);
            QCOMPARE(cores.size(), 1);
            const QString core = QDir(working.path()).filePath(cores.at(0));
            QVERIFY2(untold.at(0).core == QStringLiteral("코어 파일: ") + core,
                     qPrintable(untold.at(0).core));
        } else {
            QVERIFY(!untold.at(0).core.isEmpty());
        }

        // The next start tells it; the one after has nothing to tell.
        for (int start = 0; start < 2; ++start) {
            QProcess again;
            again.setProgram(QStringLiteral(QX7D_APP_PATH));
            again.setProcessEnvironment(env);
            again.setWorkingDirectory(working.path());
            again.setProcessChannelMode(QProcess::ForwardedChannels);
            again.start();
            QVERIFY(again.waitForStarted(30000));
            // Told by the time its window is up (the one after has nothing to tell).
            QVERIFY(QTest::qWaitFor([&] { return QFile::exists(lock); }, 60000));
            QVERIFY(QTest::qWaitFor([&] { return CrashReport::untold(crashes).isEmpty(); }, 60000));
            QProcess quit;
            quit.setProcessEnvironment(env);
            quit.start(QStringLiteral(QX7D_APP_PATH), {"--quit"});
            QVERIFY(quit.waitForFinished(60000));
            QCOMPARE(quit.exitCode(), 0);
            QVERIFY(again.waitForFinished(60000));
            QCOMPARE(again.exitStatus(), QProcess::NormalExit);
            QCOMPARE(reportsIn(crashes), notes);
            QVERIFY(readFile(CrashReport::toldFile(crashes)).contains(notes.at(0).toUtf8()));
        }
#endif
    }
};

QTEST_MAIN(TestCrashReport)
#include "tst_crash_report.moc"
