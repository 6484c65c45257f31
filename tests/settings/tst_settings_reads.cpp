// The running application and its settings file, counted from outside: the real qx7d on
// a registry of the test's own, its opens of settings.json seen through the system's
// file events. It reads the file once at its start, whatever asks for the settings then
// (the window's place, the tray, the alerts), and once for each change another program
// makes. Only events are counted, no durations: the waits let a read that should not
// happen show, so a busy machine makes the test slower, never wrong.

#include "app_process.h"
#include "folder_events.h"
#include "temp_app_data.h"

#include <QDir>
#include <QSaveFile>
#include <QTest>

namespace {

const QString kSettings = QStringLiteral("settings.json");

// Another program's save: a new file put in place of the old one.
bool replaceFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

class TestSettingsReads : public QObject {
    Q_OBJECT

private slots:
    void readOnceAtTheStart_data();
    void readOnceAtTheStart();
};

void TestSettingsReads::readOnceAtTheStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("started by the person") << QStringList();
    QTest::newRow("started with the session") << QStringList{QStringLiteral("--tray")};
}

void TestSettingsReads::readOnceAtTheStart() {
    QFETCH(QStringList, arguments);
    TempAppData app;
    QVERIFY(app.writeStore("[]"));
    const QString path = QDir(app.storeDir()).filePath(kSettings);
    QVERIFY(replaceFile(path, R"({"tray":{"stayInTray":true},"alerts":{"voltsBelow":190},)"
                              R"("window":{"x":40,"y":50,"width":420,"height":700}})"));
    FolderEvents events(app.storeDir());
    QVERIFY2(events.isValid(), "the system's file events are not available");

    AppProcess qx7d(AppProcess::Arguments{arguments});
    QVERIFY(qx7d.process().waitForStarted());
    // The settings are read once it holds the registry folder as its own.
    QTRY_VERIFY_WITH_TIMEOUT(events.opened(kSettings) >= 1, 20000);
    // A second start is answered from the first one's event loop, once its start is
    // behind it.
    AppProcess second;
    QVERIFY(second.ended(20000));
    QCOMPARE(second.process().exitCode(), 0);
    QTest::qWait(2000);
    QCOMPARE(events.opened(kSettings), 1);

    events.reset();
    QVERIFY(replaceFile(path, R"({"tray":{"stayInTray":false},"alerts":{"voltsBelow":195}})"));
    QTRY_VERIFY_WITH_TIMEOUT(events.opened(kSettings) >= 1, 20000);
    QTest::qWait(2000);
    QCOMPARE(events.opened(kSettings), 1);
    QCOMPARE(qx7d.process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSettingsReads)
#include "tst_settings_reads.moc"
