// The application's settings file: each feature's members changed alone, the others
// kept; a file that is not settings kept aside before it is replaced.

#include "result_text.h"
#include "settings/settings_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace {

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void changesOneMemberAndKeepsTheRest_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("no file") << QByteArray() << "tray" << QJsonValue(true)
                                 << QByteArray(R"({"tray":true})");
        QTest::newRow("another feature's member kept")
            << QByteArray(R"({"window":{"w":400},"zzz":[1]})") << "tray" << QJsonValue(false)
            << QByteArray(R"({"tray":false,"window":{"w":400},"zzz":[1]})");
        QTest::newRow("replaced") << QByteArray(R"({"tray":true,"window":1})") << "tray"
                                  << QJsonValue(false)
                                  << QByteArray(R"({"tray":false,"window":1})");
        QTest::newRow("removed") << QByteArray(R"({"tray":true,"window":1})") << "tray"
                                 << QJsonValue(QJsonValue::Undefined)
                                 << QByteArray(R"({"window":1})");
        QTest::newRow("Korean kept exactly")
            << QByteArray(R"({"name":"무선 마이크"})") << "tray" << QJsonValue(1)
            << QByteArray(R"({"name":"무선 마이크","tray":1})");
    }
    void changesOneMemberAndKeepsTheRest() {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, after);
        TempAppData appData;
        if (!before.isNull())
            write(SettingsFile::location(), before);
        QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set(key, value))), QString());
        QCOMPARE(bytesOf(SettingsFile::location()), after);
        QCOMPARE(QCoro::waitFor(SettingsFile::load()), QJsonDocument::fromJson(after).object());
    }

    // A change that changes nothing writes nothing: the file's other readers (another
    // process watching it) see no new file.
    void anUnchangedValueWritesNothing() {
        TempAppData appData;
        write(SettingsFile::location(), R"({"tray" : true})");
        FileStamp stamp;
        const FileStamp before = FileStamp::of(SettingsFile::location());
        QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set("tray", true, &stamp))), QString());
        QCOMPARE(FileStamp::of(SettingsFile::location()), before);
        QCOMPARE(bytesOf(SettingsFile::location()), QByteArray(R"({"tray" : true})"));
        QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set("gone", QJsonValue::Undefined))),
                 QString());
        QCOMPARE(FileStamp::of(SettingsFile::location()), before);
    }

    void aFileThatIsNotSettingsIsKeptAside_data() {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("an array") << QByteArray("[1,2]");
        QTest::newRow("cut short") << QByteArray(R"({"tray":tr)");
        QTest::newRow("not JSON") << QByteArray("tray=1\n");
    }
    void aFileThatIsNotSettingsIsKeptAside() {
        QFETCH(QByteArray, broken);
        TempAppData appData;
        const QString path = SettingsFile::location();
        write(path, broken);
        write(path + ".broken", "an earlier copy");
        QCOMPARE(QCoro::waitFor(SettingsFile::load()), QJsonObject());
        QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set("tray", true))), QString());
        QCOMPARE(bytesOf(path), QByteArray(R"({"tray":true})"));
        QCOMPARE(bytesOf(path + ".broken"), QByteArray("an earlier copy"));
        QCOMPARE(bytesOf(path + ".broken.1"), broken);
    }

#ifdef Q_OS_UNIX
    void readableByTheOwnerOnly() {
        TempAppData appData;
        QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set("tray", true))), QString());
        QCOMPARE(QFile::permissions(SettingsFile::location()) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
#endif
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
