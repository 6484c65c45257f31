// The application's settings as one object: each feature's member typed, with its
// defaults where the file says nothing usable; the file read again when another writer
// changes it, and written over the file as it is then, whatever the object last read.

#include "registry/registry_lock.h"
#include "result_text.h"
#include "settings/app_settings.h"
#include "settings/settings_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(AlertSettings)
Q_DECLARE_METATYPE(TraySettings)
Q_DECLARE_METATYPE(std::optional<WindowSettings>)
Q_DECLARE_METATYPE(ApiSettings)

namespace {

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// As an editor saves: a new file put in the old one's place.
bool replace(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// As a script writes: the same file, cut and written again.
bool writeInPlace(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QJsonObject objectOf(const QByteArray &json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestAppSettings : public QObject {
    Q_OBJECT

private slots:
    void typedMembers_data();
    void typedMembers();
    void followsAnotherWriter_data();
    void followsAnotherWriter();
    void writesOverTheFileAsItIsThen_data();
    void writesOverTheFileAsItIsThen();
    void aLoadDuringAReadWaitsForIt();
    void apiWrittenOverWhatItHeld();
};

void TestAppSettings::typedMembers_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<AlertSettings>("alerts");
    QTest::addColumn<TraySettings>("tray");
    QTest::addColumn<std::optional<WindowSettings>>("window");
    QTest::addColumn<ApiSettings>("api");

    const AlertSettings alerts;
    const TraySettings tray;
    const ApiSettings api;
    QTest::newRow("no file: the defaults")
        << QByteArray() << alerts << tray << std::optional<WindowSettings>() << api;
    QTest::newRow("not settings: the defaults")
        << QByteArray(R"(["tray"])") << alerts << tray << std::optional<WindowSettings>() << api;

    AlertSettings someAlerts;
    someAlerts.limits.voltsBelow = 190;
    someAlerts.limits.wattsAbove.reset();
    someAlerts.unanswered = 300s;
    someAlerts.unsteadyDropouts.reset();
    TraySettings bothOn{true, true};
    ApiSettings open;
    open.enabled = true;
    open.port = 9100;
    open.lan = true;
    open.token = QStringLiteral("무대-7f3a");
    open.osc.port = 9101;
    open.osc.targets = {QStringLiteral("192.168.0.20:53000"), QStringLiteral("localhost:8000")};
    QTest::newRow("every member set")
        << QByteArray(R"({"alerts":{"voltsBelow":190,"wattsAbove":null,"unansweredSeconds":300,)"
                      R"("unsteadyDropouts":null},"tray":{"stayInTray":true,)"
                      R"("startWithSession":true},"window":{"x":-20,"y":30,"width":400,)"
                      R"("height":600,"maximized":true},"api":{"enabled":true,"port":9100,)"
                      R"("lan":true,"token":"무대-7f3a","osc":{"port":9101,)"
                      R"("targets":["192.168.0.20:53000"," localhost:8000 "]}}})")
        << someAlerts << bothOn << std::optional(WindowSettings{QRect(-20, 30, 400, 600), true})
        << open;

    ApiSettings someKinds = api;
    someKinds.osc.targets = {QStringLiteral("10.0.0.5:9000")};
    QTest::newRow("values of the wrong kind: the defaults")
        << QByteArray(R"({"alerts":{"unansweredSeconds":"300"},"tray":{"stayInTray":"yes"},)"
                      R"("window":{"x":"10","y":0,"width":400,"height":600},)"
                      R"("api":{"enabled":1,"port":"9100","lan":"yes","token":7,)"
                      R"("osc":{"port":true,"targets":[9000,"10.0.0.5:9000",""]}}})")
        << alerts << tray << std::optional<WindowSettings>() << someKinds;
    QTest::newRow("ports out of range: the defaults")
        << QByteArray(R"({"api":{"port":0,"osc":{"port":65536}}})") << alerts << tray
        << std::optional<WindowSettings>() << api;
    QTest::newRow("a port not whole: the default")
        << QByteArray(R"({"api":{"port":8080.5}})") << alerts << tray
        << std::optional<WindowSettings>() << api;
    QTest::newRow("a member that is not an object: its defaults")
        << QByteArray(R"({"tray":true,"window":[1,2,3,4],"api":"on","alerts":5})") << alerts << tray
        << std::optional<WindowSettings>() << api;
    QTest::newRow("a window of no size: none")
        << QByteArray(R"({"window":{"x":0,"y":0,"width":0,"height":600}})") << alerts << tray
        << std::optional<WindowSettings>() << api;
}

// What the file holds, typed, each member read alone: one that does not read leaves
// the others as they are.
void TestAppSettings::typedMembers() {
    QFETCH(QByteArray, file);
    QFETCH(AlertSettings, alerts);
    QFETCH(TraySettings, tray);
    QFETCH(std::optional<WindowSettings>, window);
    QFETCH(ApiSettings, api);
    TempAppData appData;
    if (!file.isNull())
        QVERIFY(replace(SettingsFile::location(), file));
    AppSettings settings;
    QSignalSpy changed(&settings, &AppSettings::changed);
    QCoro::waitFor(settings.load());
    QVERIFY(settings.isLoaded());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(settings.alerts(), alerts);
    QCOMPARE(settings.tray(), tray);
    QCOMPARE(settings.window(), window);
    QCOMPARE(settings.api(), api);
    // Reading writes nothing, not even to a file that is not settings.
    QCOMPARE(bytesOf(SettingsFile::location()), file.isNull() ? QByteArray() : file);
    QVERIFY(!QFile::exists(SettingsFile::location() + ".broken"));
}

void TestAppSettings::followsAnotherWriter_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("after");
    const QByteArray some = R"({"tray":{"stayInTray":true},"alerts":{"voltsBelow":190}})";
    const QByteArray other =
        R"({"tray":{"stayInTray":false},"alerts":{"voltsBelow":195},"api":{"enabled":true}})";
    QTest::newRow("replaced whole") << some << "replace" << other;
    QTest::newRow("written in place") << some << "in place" << other;
    QTest::newRow("made where there was none") << QByteArray() << "replace" << other;
    QTest::newRow("removed") << some << "remove" << QByteArray();
    QTest::newRow("broken by hand") << some << "in place" << QByteArray(R"({"tray":{"st)");
}

// Another program, an import or a hand edit changes the file: the object reads it
// again and tells it, as it would have read it at its start.
void TestAppSettings::followsAnotherWriter() {
    QFETCH(QByteArray, before);
    QFETCH(QString, how);
    QFETCH(QByteArray, after);
    TempAppData appData;
    const QString path = SettingsFile::location();
    QVERIFY(QDir().mkpath(appData.storeDir()));
    if (!before.isNull())
        QVERIFY(replace(path, before));
    AppSettings settings;
    settings.watch();
    QCoro::waitFor(settings.load());
    QSignalSpy changed(&settings, &AppSettings::changed);

    if (how == "remove")
        QVERIFY(QFile::remove(path));
    else if (how == "in place")
        QVERIFY(writeInPlace(path, after));
    else
        QVERIFY(replace(path, after));
    QVERIFY(changed.wait(20000));

    AppSettings fresh;
    QCoro::waitFor(fresh.load());
    QCOMPARE(settings.members(), objectOf(after));
    QCOMPARE(settings.members(), fresh.members());
    QCOMPARE(settings.tray(), fresh.tray());
    QCOMPARE(settings.alerts(), fresh.alerts());
    QCOMPARE(settings.api(), fresh.api());
}

void TestAppSettings::writesOverTheFileAsItIsThen_data() {
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("meanwhile");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("broken");
    const QByteArray alerts = R"("alerts":{"voltsBelow":185})";
    QTest::newRow("no file") << QByteArray() << QByteArray() << QByteArray("{" + alerts + "}")
                             << QByteArray();
    QTest::newRow("another writer's members since the read")
        << QByteArray(R"({"tray":{"stayInTray":true}})")
        << QByteArray(R"({"tray":{"stayInTray":false},"window":{"x":1,"y":2,"width":300,)"
                      R"("height":400},"future":{"a":[1]}})")
        << QByteArray(R"({)" + alerts +
                      R"(,"future":{"a":[1]},"tray":{"stayInTray":false},"window":{"height":)"
                      R"(400,"width":300,"x":1,"y":2}})")
        << QByteArray();
    QTest::newRow("another writer removed the file")
        << QByteArray(R"({"tray":{"stayInTray":true},"alerts":{"voltsBelow":180}})")
        << QByteArray("gone") << QByteArray("{" + alerts + "}") << QByteArray();
    QTest::newRow("broken since the read: kept aside, not written from")
        << QByteArray(R"({"tray":{"stayInTray":true}})") << QByteArray(R"({"tray":{"stayIn)")
        << QByteArray("{" + alerts + "}") << QByteArray(R"({"tray":{"stayIn)");
}

// A write changes its member on the file as it is when written, not on the copy the
// object read: members another writer changed since are kept as that writer left them,
// and the object holds the file as written, with one change told.
void TestAppSettings::writesOverTheFileAsItIsThen() {
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, meanwhile);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, broken);
    TempAppData appData;
    const QString path = SettingsFile::location();
    QVERIFY(QDir().mkpath(appData.storeDir()));
    if (!read.isNull())
        QVERIFY(replace(path, read));
    AppSettings settings;
    QCoro::waitFor(settings.load());
    if (meanwhile == "gone")
        QVERIFY(QFile::remove(path));
    else if (!meanwhile.isNull())
        QVERIFY(replace(path, meanwhile));

    QSignalSpy changed(&settings, &AppSettings::changed);
    QCOMPARE(failureText(QCoro::waitFor(settings.set("alerts", QJsonObject{{"voltsBelow", 185}}))),
             QString());
    QCOMPARE(bytesOf(path), written);
    QCOMPARE(settings.members(), objectOf(written));
    QCOMPARE(settings.alerts().limits.voltsBelow, std::optional<qint64>(185));
    QCOMPARE(settings.window(),
             WindowSettings::fromJson(objectOf(written).value("window").toObject()));
    QCOMPARE(settings.tray(), TraySettings::fromJson(objectOf(written).value("tray")));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(bytesOf(path + ".broken"), broken);
}

// The application's start asks for the settings from several places at once (the
// window's place, the tray, the alerts): each waits for the one read under way and
// finds the file's values there.
void TestAppSettings::aLoadDuringAReadWaitsForIt() {
    TempAppData appData;
    const QString path = SettingsFile::location();
    QVERIFY(replace(path, R"({"window":{"x":10,"y":20,"width":300,"height":400}})"));
    // Another program writing the file holds its lock: the read waits for it.
    auto writer = std::make_unique<RegistryLock>(path);
    QVERIFY(QCoro::waitFor(writer->acquire()).ok());
    AppSettings settings;
    QCoro::Task<void> first = settings.load();
    QCoro::Task<void> second = settings.load();
    QVERIFY(!settings.isLoaded());
    QVERIFY(replace(path, R"({"window":{"x":11,"y":21,"width":301,"height":401}})"));
    writer.reset();
    QCoro::waitFor(std::move(second));
    QVERIFY(settings.isLoaded());
    QCOMPARE(settings.window(), std::optional(WindowSettings{QRect(11, 21, 301, 401), false}));
    QCoro::waitFor(std::move(first));
}

// The show-control interface's member written whole over what it held: a later
// version's members kept, inside "osc" too.
void TestAppSettings::apiWrittenOverWhatItHeld() {
    TempAppData appData;
    const QString path = SettingsFile::location();
    QVERIFY(replace(path, R"({"api":{"enabled":true,"later":1,"osc":{"port":9001,"later":2}}})"));
    AppSettings settings;
    QCoro::waitFor(settings.load());
    ApiSettings api = settings.api();
    QCOMPARE(api.osc.port, 9001);
    api.enabled = false;
    api.osc.targets = {QStringLiteral("127.0.0.1:53000")};
    QCOMPARE(failureText(QCoro::waitFor(settings.set(
                 ApiSettings::key(), api.toJson(settings.member(ApiSettings::key()))))),
             QString());
    QCOMPARE(objectOf(bytesOf(path)).value("api").toObject(),
             objectOf(R"({"enabled":false,"port":8470,"lan":false,"token":"","later":1,)"
                      R"("osc":{"port":9001,"targets":["127.0.0.1:53000"],"later":2}})"));
    QCOMPARE(settings.api(), api);
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
