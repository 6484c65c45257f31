// The application's settings as one object: each feature's member typed, with its
// defaults where the file says nothing usable; the file read again when another writer
// changes it, and written over the file as it is then, whatever the object last read.

#include "registry/registry_lock.h"
#include "relay_environment.h"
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
    void relayInForce_data();
    void relayInForce();
    void relayWrittenOverWhatItHeld_data();
    void relayWrittenOverWhatItHeld();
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

namespace {

char sourceLetter(RelaySettings::Source source) {
    switch (source) {
    case RelaySettings::Source::Environment:
        return 'e';
    case RelaySettings::Source::Settings:
        return 's';
    case RelaySettings::Source::BuiltIn:
        break;
    }
    return 'b';
}

} // namespace

void TestAppSettings::relayInForce_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("certificate"); // DATA: the folder settings.json is in
    QTest::addColumn<QByteArray>("from");     // host, port, certificate: b, s or e

    const QString placeholder = QString::fromLatin1(RelaySettings::builtInHost);
    const QByteArray named =
        R"({"relay":{"host":" relay.venue.invalid ","port":18883,"certificate":"relay.pem"}})";
    QTest::newRow("no file: the built-in values")
        << QByteArray() << QStringList() << placeholder << 8883 << QString() << QByteArray("bbb");
    QTest::newRow("no member") << QByteArray(R"({"tray":{}})") << QStringList() << placeholder
                               << 8883 << QString() << QByteArray("bbb");
    QTest::newRow("every member named, the path from the file's folder")
        << named << QStringList() << "relay.venue.invalid" << 18883 << "DATA/relay.pem"
        << QByteArray("sss");
    QTest::newRow("an absolute path as it is")
        << QByteArray(R"({"relay":{"certificate":"ROOT/qx7d/relay.pem"}})") << QStringList()
        << placeholder << 8883 << "ROOT/qx7d/relay.pem" << QByteArray("bbs");
    QTest::newRow("port 0") << QByteArray(R"({"relay":{"host":"r.invalid","port":0}})")
                            << QStringList() << "r.invalid" << 8883 << QString()
                            << QByteArray("sbb");
    QTest::newRow("port 65536") << QByteArray(R"({"relay":{"port":65536}})") << QStringList()
                                << placeholder << 8883 << QString() << QByteArray("bbb");
    QTest::newRow("port as text") << QByteArray(R"({"relay":{"port":"18883"}})") << QStringList()
                                  << placeholder << 8883 << QString() << QByteArray("bbb");
    QTest::newRow("port not whole") << QByteArray(R"({"relay":{"port":18883.5}})") << QStringList()
                                    << placeholder << 8883 << QString() << QByteArray("bbb");
    QTest::newRow("values of the wrong kind")
        << QByteArray(R"({"relay":{"host":7,"port":true,"certificate":["a.pem"]}})")
        << QStringList() << placeholder << 8883 << QString() << QByteArray("bbb");
    QTest::newRow("empty texts") << QByteArray(R"({"relay":{"host":"  ","certificate":""}})")
                                 << QStringList() << placeholder << 8883 << QString()
                                 << QByteArray("bbb");
    QTest::newRow("a member that is not an object")
        << QByteArray(R"({"relay":"relay.venue.invalid"})") << QStringList() << placeholder << 8883
        << QString() << QByteArray("bbb");
    QTest::newRow("the host from the environment, the rest from the file")
        << named << QStringList{"QX7D_RELAY_HOST=127.0.0.1"} << "127.0.0.1" << 18883
        << "DATA/relay.pem" << QByteArray("ess");
    QTest::newRow("the port from the environment, the rest from the file")
        << named << QStringList{"QX7D_RELAY_PORT=28883"} << "relay.venue.invalid" << 28883
        << "DATA/relay.pem" << QByteArray("ses");
    QTest::newRow("the certificate from the environment, the rest from the file")
        << named << QStringList{"QX7D_RELAY_CERT=/tmp/other.pem"} << "relay.venue.invalid" << 18883
        << "/tmp/other.pem" << QByteArray("sse");
    QTest::newRow("a port in the environment that is not one: the file's")
        << named << QStringList{"QX7D_RELAY_PORT=88830"} << "relay.venue.invalid" << 18883
        << "DATA/relay.pem" << QByteArray("sss");
    QTest::newRow("a port in neither: the built-in one")
        << QByteArray(R"({"relay":{"port":-1}})") << QStringList{"QX7D_RELAY_PORT=abc"}
        << placeholder << 8883 << QString() << QByteArray("bbb");
    QTest::newRow("every value from the environment")
        << named
        << QStringList{"QX7D_RELAY_HOST=127.0.0.1", "QX7D_RELAY_PORT=9", "QX7D_RELAY_CERT=/c.pem"}
        << "127.0.0.1" << 9 << "/c.pem" << QByteArray("eee");
}

// The member "relay" read, and what the relay takes from it beneath the environment,
// value by value: a value that is not usable names nothing, and the next layer's is used.
void TestAppSettings::relayInForce() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, environment);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, certificate);
    QFETCH(QByteArray, from);
    TempAppData appData;
    const RelayEnvironment set(environment);
    if (!file.isNull())
        QVERIFY(
            replace(SettingsFile::location(), file.replace("ROOT/", QDir::rootPath().toUtf8())));
    AppSettings settings;
    QCoro::waitFor(settings.load());
    const RelaySettings relay = RelaySettings::over(settings.relay().named());
    QCOMPARE(relay.host, host);
    QCOMPARE(int(relay.port), port);
    QCOMPARE(QDir::fromNativeSeparators(relay.certificatePath),
             certificate.replace(QStringLiteral("DATA"), QDir(appData.storeDir()).absolutePath())
                 .replace(QStringLiteral("ROOT/"), QDir::rootPath()));
    QByteArray sources;
    sources.append(sourceLetter(relay.hostSource))
        .append(sourceLetter(relay.portSource))
        .append(sourceLetter(relay.certificateSource));
    QCOMPARE(sources, from);
    QCOMPARE(relay.isPlaceholder(), host == QLatin1String(RelaySettings::builtInHost));
}

void TestAppSettings::relayWrittenOverWhatItHeld_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("named where nothing was")
        << QByteArray() << "relay.venue.invalid" << 18883 << "/etc/relay.pem"
        << QByteArray(R"({"relay":{"certificate":"/etc/relay.pem","host":"relay.venue.invalid",)"
                      R"("port":18883}})");
    QTest::newRow("a later version's members kept, the others' too")
        << QByteArray(R"({"tray":{"stayInTray":true},"relay":{"host":"a.invalid","tls":"1.3"}})")
        << "b.invalid" << 0 << QString()
        << QByteArray(R"({"relay":{"host":"b.invalid","tls":"1.3"},"tray":{"stayInTray":true}})");
    QTest::newRow("what names nothing left out")
        << QByteArray(R"({"relay":{"host":"a.invalid","port":18883,"certificate":"c.pem"}})")
        << QString() << 0 << QString() << QByteArray(R"({"relay":{}})");
}

// The member as the settings screen writes it: what it names, over what else it held.
void TestAppSettings::relayWrittenOverWhatItHeld() {
    QFETCH(QByteArray, before);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, certificate);
    QFETCH(QByteArray, after);
    TempAppData appData;
    const QString path = SettingsFile::location();
    if (!before.isNull())
        QVERIFY(replace(path, before));
    AppSettings settings;
    QCoro::waitFor(settings.load());
    const RelayServerSettings relay{host, quint16(port), certificate};
    QCOMPARE(failureText(QCoro::waitFor(
                 settings.set(RelayServerSettings::key(),
                              relay.toJson(settings.member(RelayServerSettings::key()))))),
             QString());
    QCOMPARE(objectOf(bytesOf(path)), objectOf(after));
    QCOMPARE(settings.relay(), relay);
    AppSettings fresh;
    QCoro::waitFor(fresh.load());
    QCOMPARE(fresh.relay(), relay);
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
