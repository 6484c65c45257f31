// The screen "설정" used by keyboard: what the file holds shown, each change saved as the
// edit ends with the file's other members kept, values out of their rules refused with
// the reason under the field, the switches applied to the running tray and to the
// session's entry, and every control named.

#include "base/session_start.h"
#include "home/home_device_card.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "mosquitto_process.h"
#include "qx7d_app.h"
#include "relay_environment.h"
#include "screenshot_file.h"
#include "settings/app_settings.h"
#include "settings/settings_file.h"
#include "settings_screen/number_field.h"
#include "settings_screen/settings_page.h"
#include "shell/snackbar.h"
#include "sim_process.h"
#include "stack_window.h"
#include "temp_app_data.h"
#include "tray/system_tray.h"
#include "under_wine.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject fileObject() {
    return QJsonDocument::fromJson(bytesOf(SettingsFile::location())).object();
}

// What another feature and a later version keep in the file.
const QByteArray kOthers =
    R"({"window":{"width":440},"alerts":{"future":[1,2],"holdSeconds":15},"tray":{"badge":"red"}})";

} // namespace

class TestSettingsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<QTemporaryDir> _config;
    std::unique_ptr<StackWindow> _window;
    std::unique_ptr<SystemTray> _tray;
    std::unique_ptr<AppSettings> _settings;
    // A certificate for the relay's field, made once.
    QTemporaryDir _certificates;

    SessionStart _session() const {
        return SessionStart(_config->filePath(QStringLiteral("bin/qx7d")));
    }

    SettingsPage *_open(const QByteArray &file) {
        if (!file.isNull()) {
            QFile out(SettingsFile::location());
            if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
                return nullptr;
        }
        auto *page = new SettingsPage(_settings.get(), _tray.get(), _session());
        QSignalSpy loaded(page, &SettingsPage::loaded);
        _window->stack->push(page);
        // The file is often read before the constructor has returned.
        if (!page->isLoaded() && !loaded.wait(20000))
            return nullptr;
        return page;
    }

    static QLineEdit *edit(SettingsPage *page, const QString &field) {
        return page->findChild<QLineEdit *>(field + QStringLiteral("Edit"));
    }
    static NumberField *numberField(SettingsPage *page, const QString &name) {
        return page->findChild<NumberField *>(name);
    }

    // Types into the field as a person does, all of it replaced, and moves on with Tab.
    static void type(QLineEdit *edit, const QString &text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // What a person does who deletes the entry: the file, or the Run key's value.
    bool _removeEntryByHand() const {
#ifdef Q_OS_WIN
        QSettings run(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
            QSettings::NativeFormat);
        run.remove(QStringLiteral("QX7D"));
        run.sync();
        return run.status() == QSettings::NoError;
#else
        return QFile::remove(_session().location());
#endif
    }

private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        if (!underWine())
            QSKIP("it changes the current user's Run key: it runs under Wine only");
#endif
        Qx7dApp::setUp(*qApp);
    }
    void init() {
        _appData = std::make_unique<TempAppData>();
        _config = std::make_unique<QTemporaryDir>();
        QVERIFY(_appData->isValid() && _config->isValid());
        QVERIFY(QDir().mkpath(_appData->storeDir()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_config->filePath("config")));
        _window = std::make_unique<StackWindow>();
        _tray = std::make_unique<SystemTray>(_window->window.get());
        _settings = std::make_unique<AppSettings>();
        QVERIFY(_window->exposed());
    }
    void cleanup() {
        _window.reset();
        _tray.reset();
        _settings.reset();
        QVERIFY(_session().turnOff().ok());
        _config.reset();
        _appData.reset();
    }

    // The file's values in the fields, defaults where it says nothing, an unwatched
    // limit as an empty field.
    void showsTheFile() {
        SettingsPage *page = _open(R"({"tray":{"stayInTray":true},"alerts":{"voltsBelow":190,)"
                                   R"("centiAmpsAbove":null,"holdSeconds":15,)"
                                   R"("unansweredSeconds":300}})");
        QVERIFY(page);
        const QList<QPair<QString, QString>> shown = {
            {"settingsVoltsBelow", "190"}, {"settingsVoltsAbove", "250"},
            {"settingsAmpsAbove", ""},     {"settingsWattsAbove", "5500"},
            {"settingsHold", "15"},        {"settingsUnanswered", "300"},
            {"settingsUnsteady", "3"}};
        for (const auto &[name, text] : shown)
            QCOMPARE(edit(page, name)->text(), text);
        QVERIFY(page->findChild<QCheckBox *>("settingsStayInTray")->isChecked());
        QVERIFY(!page->findChild<QCheckBox *>("settingsStartWithSession")->isChecked());
        QVERIFY(_tray->stayInTray());
        QVERIFY(saveScreenshot(_window->window.get(), QStringLiteral("settings.png")));
    }

    void savedAsTheEditEnds_data();
    void savedAsTheEditEnds();
    void refusedWithTheReason_data();
    void refusedWithTheReason();
    void switches();
    void entryRemovedByHandShowsOff();
    void noTrayIsExplained();
    void everyControlNamed();
    void anEditLeftByEscapeIsKept();
    void aFailedSaveIsWrittenWithTheNextChange();
    void updateChecks_data();
    void updateChecks();
    void energyPriceAndKeeping_data();
    void energyPriceAndKeeping();
    void relayShowsWhatIsInForce_data();
    void relayShowsWhatIsInForce();
    void relaySavedAsTheEditEnds_data();
    void relaySavedAsTheEditEnds();
    void relayRefusedWithTheReason_data();
    void relayRefusedWithTheReason();
    void relayChangedHereReachesTheBridge();
};

// The application running, its relay named in settings.json at a port nothing listens
// on: a bridge only the relay reaches is not reached. The port of a real broker typed
// here, the next poll reaches the bridge through it, without a restart.
void TestSettingsPage::relayChangedHereReachesTheBridge() {
    const RelayEnvironment none;
    MosquittoProcess broker;
    QVERIFY(broker.start());
    SimProcess bridge;
    QVERIFY(bridge.start({"--no-http", "--relay", QStringLiteral("127.0.0.1:%1").arg(broker.port()),
                          "--relay-cert", broker.certificatePath(), "--name", "box", "--key",
                          "0a1b2c3d4e5f", "--power", "on", "--power-delay", "0"}));
    QFile store(_appData->storePath());
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write(QStringLiteral(R"([{"ip":"%1","name":"box","version":"2.1.0",)"
                               R"("key":"0a1b2c3d4e5f"}])")
                    .arg(bridge.address())
                    .toUtf8());
    store.close();
    const QJsonObject relay{{"host", "127.0.0.1"},
                            {"port", MosquittoProcess::freePort()},
                            {"certificate", broker.certificatePath()}};
    QFile settings(SettingsFile::location());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QJsonDocument(QJsonObject{{"relay", relay}}).toJson());
    settings.close();

    Qx7dApp app;
    HomePage *home = app.home();
    QTRY_VERIFY_WITH_TIMEOUT(home->state().loaded && app.settings()->isLoaded(), 20000);
    QCoro::waitFor(home->poll());
    QCOMPARE(HomePageProbe(home).cards().size(), 1);
    HomeDeviceCard *card = HomePageProbe(home).cards().first();
    QCOMPARE(card->statusText(), QStringLiteral("연결 안 됨"));

    auto *page = new SettingsPage(app.settings(), app.tray(), _session());
    QSignalSpy loaded(page, &SettingsPage::loaded);
    _window->stack->push(page);
    QVERIFY(page->isLoaded() || loaded.wait(20000));
    QSignalSpy written(page, &SettingsPage::saved);
    type(edit(page, "settingsRelayPort"), QString::number(broker.port()));
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    QCOMPARE(fileObject().value("relay").toObject().value("port"), QJsonValue(broker.port()));

    QCoro::waitFor(home->poll());
    QCOMPARE(card->statusText(), QStringLiteral("전원 켜짐"));
    QCOMPARE(card->placeText(), QStringLiteral("원격 연결"));
}

void TestSettingsPage::relayShowsWhatIsInForce_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("environment");
    // Each field's text, and whether it is the environment's (read-only, its note naming
    // the variable); empty: editable.
    QTest::addColumn<QStringList>("shown");     // host, port, certificate
    QTest::addColumn<QStringList>("variables"); // the variable setting each, or empty
    QTest::addColumn<QString>("note");
    const QByteArray named = R"({"relay":{"host":"relay.venue.invalid","port":18883,)"
                             R"("certificate":"/etc/qx7d/relay.pem"}})";
    QTest::newRow("nothing named: no remote reach")
        << QByteArray("{}") << QStringList() << QStringList{"", "8883", ""}
        << QStringList{"", "", ""} << "중계 서버가 정해지지 않아 원격 연결이 되지 않습니다.";
    QTest::newRow("a port alone names no server")
        << QByteArray(R"({"relay":{"port":18883}})") << QStringList()
        << QStringList{"", "18883", ""} << QStringList{"", "", ""}
        << "중계 서버가 정해지지 않아 원격 연결이 되지 않습니다.";
    QTest::newRow("named in the file")
        << named << QStringList()
        << QStringList{"relay.venue.invalid", "18883", "/etc/qx7d/relay.pem"}
        << QStringList{"", "", ""} << "중계 서버 relay.venue.invalid(포트 18883)";
    QTest::newRow("the host from the environment, the rest from the file")
        << named << QStringList{"QX7D_RELAY_HOST=127.0.0.1"}
        << QStringList{"127.0.0.1", "18883", "/etc/qx7d/relay.pem"}
        << QStringList{"QX7D_RELAY_HOST", "", ""} << "중계 서버 127.0.0.1(포트 18883)";
    QTest::newRow("everything from the environment")
        << named
        << QStringList{"QX7D_RELAY_HOST=127.0.0.1", "QX7D_RELAY_PORT=9",
                       "QX7D_RELAY_CERT=/tmp/relay.pem"}
        << QStringList{"127.0.0.1", "9", QDir::toNativeSeparators("/tmp/relay.pem")}
        << QStringList{"QX7D_RELAY_HOST", "QX7D_RELAY_PORT", "QX7D_RELAY_CERT"}
        << "중계 서버 127.0.0.1(포트 9)";
}

// "원격 연결": the file's values, the environment's over them in fields that cannot be
// edited and say which variable sets them, and the placeholder told as no remote reach.
void TestSettingsPage::relayShowsWhatIsInForce() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, variables);
    QFETCH(QString, note);
    const RelayEnvironment set(environment);
    SettingsPage *page = _open(file);
    QVERIFY(page);
    const QStringList fields{"settingsRelayHost", "settingsRelayPort", "settingsRelayCertificate"};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QLineEdit *field = edit(page, fields.at(i));
        QVERIFY2(field, qPrintable(fields.at(i)));
        QCOMPARE(field->text(), shown.at(i));
        QCOMPARE(field->isReadOnly(), !variables.at(i).isEmpty());
        auto *under = page->findChild<QLabel *>(fields.at(i) + QStringLiteral("Note"));
        QVERIFY(under);
        QCOMPARE(under->isVisible(), !variables.at(i).isEmpty());
        if (!variables.at(i).isEmpty()) {
            QVERIFY2(under->text().contains(variables.at(i)), qPrintable(under->text()));
            QCOMPARE(field->accessibleDescription(), under->text());
        }
    }
    const bool certificateSet = !variables.at(2).isEmpty();
    QCOMPARE(page->findChild<QPushButton *>("settingsRelayChoose")->isEnabled(), !certificateSet);
    auto *groupNote = page->findChild<QLabel *>("settingsRelayNote");
    QVERIFY2(groupNote->text().contains(note), qPrintable(groupNote->text()));
    static const QRegularExpression notInAName(QStringLiteral("[^a-z0-9]+"));
    QVERIFY(saveScreenshot(page->findChild<QWidget *>("settingsRelay"),
                           QStringLiteral("settings-relay-%1.png")
                               .arg(QString::fromLatin1(QTest::currentDataTag())
                                        .replace(notInAName, QStringLiteral("-")))));
    // Typed into a field the environment sets: nothing changes, nothing is written.
    if (!variables.at(0).isEmpty()) {
        QSignalSpy written(page, &SettingsPage::saved);
        type(edit(page, "settingsRelayHost"), QStringLiteral("other.invalid"));
        QCOMPARE(edit(page, "settingsRelayHost")->text(), shown.at(0));
        QCOMPARE(written.size(), 0);
        QCOMPARE(bytesOf(SettingsFile::location()), file);
    }
}

void TestSettingsPage::relaySavedAsTheEditEnds_data() {
    QTest::addColumn<QString>("field"); // a field typed into, or a button pressed
    QTest::addColumn<QString>("typed"); // CERT: a certificate's path
    QTest::addColumn<QJsonObject>("relay");
    const QJsonObject before{
        {"host", "old.invalid"}, {"certificate", "/etc/old.pem"}, {"later", 1}};
    auto with = [before](const char *key, const QJsonValue &value) {
        QJsonObject o = before;
        if (value.isUndefined())
            o.remove(QLatin1String(key));
        else
            o.insert(QLatin1String(key), value);
        return o;
    };
    QTest::newRow("host") << "settingsRelayHost"
                          << " relay.venue.invalid " << with("host", "relay.venue.invalid");
    QTest::newRow("an address for a host") << "settingsRelayHost"
                                           << "203.0.113.7" << with("host", "203.0.113.7");
    QTest::newRow("host cleared") << "settingsRelayHost"
                                  << "" << with("host", QJsonValue::Undefined);
    QTest::newRow("port") << "settingsRelayPort"
                          << "18883" << with("port", 18883);
    QTest::newRow("certificate typed") << "settingsRelayCertificate"
                                       << "CERT" << with("certificate", "CERT");
    QTest::newRow("certificate chosen") << "settingsRelayChoose"
                                        << "CERT" << with("certificate", "CERT");
    QTest::newRow("certificate cleared") << "settingsRelayClear"
                                         << "" << with("certificate", QJsonValue::Undefined);
}

// Typed and left with Tab, or a button pressed with Space: written to the member "relay"
// at once, its other members and the file's other members kept, and the settings object
// holds it for the relay.
void TestSettingsPage::relaySavedAsTheEditEnds() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QJsonObject, relay);
    const RelayEnvironment none;
    const QString certificate = QDir::toNativeSeparators(_certificates.filePath("relay.pem"));
    if (!QFile::exists(certificate))
        QVERIFY(
            MosquittoProcess::makeCertificate(certificate, _certificates.filePath("relay.key")));
    typed.replace(QStringLiteral("CERT"), certificate);
    if (relay.value("certificate") == QJsonValue("CERT"))
        relay.insert("certificate", certificate);
    QByteArray file = kOthers;
    file.chop(1);
    file += R"(,"relay":{"host":"old.invalid","certificate":"/etc/old.pem","later":1}})";
    SettingsPage *page = _open(file);
    QVERIFY(page);
    QStringList asked;
    page->setCertificateChooser([&](QWidget *, const QString &current) {
        asked.append(current);
        return certificate;
    });
    QSignalSpy written(page, &SettingsPage::saved);
    if (auto *button = page->findChild<QPushButton *>(field)) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    } else {
        type(edit(page, field), typed);
    }
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    const QJsonObject now = fileObject();
    QCOMPARE(now.value("relay").toObject(), relay);
    const QJsonObject others = QJsonDocument::fromJson(kOthers).object();
    for (const QString &key : others.keys())
        QCOMPARE(now.value(key), others.value(key));
    QCOMPARE(_settings->relay(), RelayServerSettings::fromJson(relay));
    // The dialog starts from the certificate named before.
    QCOMPARE(asked.size(), field == "settingsRelayChoose" ? 1 : 0);
    if (!asked.isEmpty())
        QVERIFY2(asked.first().endsWith("/etc/old.pem"), qPrintable(asked.first()));
    QCOMPARE(edit(page, "settingsRelayCertificate")->text(), relay.value("certificate").toString());
    QCOMPARE(page->findChild<QPushButton *>("settingsRelayClear")->isEnabled(),
             relay.contains("certificate"));
}

void TestSettingsPage::relayRefusedWithTheReason_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed"); // FILE: a file that holds no certificate
    QTest::addColumn<QString>("reason");
    QTest::newRow("a web address for a host")
        << "settingsRelayHost"
        << "mqtts://relay.venue.invalid:8883"
        << "호스트 이름이나 IP 주소만 적으세요. 예: relay.example.com";
    QTest::newRow("a host with a space")
        << "settingsRelayHost"
        << "relay venue"
        << "호스트 이름이나 IP 주소만 적으세요. 예: relay.example.com";
    QTest::newRow("port out of range") << "settingsRelayPort"
                                       << "70000"
                                       << "1에서 65535 사이로 적으세요.";
    QTest::newRow("port left empty") << "settingsRelayPort"
                                     << ""
                                     << "값을 적으세요.";
    QTest::newRow("no certificate in the file")
        << "settingsRelayCertificate"
        << "FILE"
        << "이 파일에서 PEM 인증서를 읽지 못했습니다. 파일을 확인하세요.";
    QTest::newRow("no such file") << "settingsRelayCertificate"
                                  << "/nonexistent/relay.pem"
                                  << "이 파일에서 PEM 인증서를 읽지 못했습니다. 파일을 확인하세요.";
}

// Refused: the reason under the field and in its description, the file untouched.
void TestSettingsPage::relayRefusedWithTheReason() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    const RelayEnvironment none;
    typed.replace(QStringLiteral("FILE"), SettingsFile::location());
    SettingsPage *page = _open(kOthers);
    QVERIFY(page);
    QSignalSpy written(page, &SettingsPage::saved);
    type(edit(page, field), typed);
    QLabel *under = page->findChild<QLabel *>(field + QStringLiteral("Note"));
    const QString problem = field == "settingsRelayPort" ? numberField(page, field)->problem()
                                                         : (under ? under->text() : QString());
    QCOMPARE(problem, reason);
    QCOMPARE(edit(page, field)->accessibleDescription(), reason);
    QCOMPARE(written.size(), 0);
    QCOMPARE(bytesOf(SettingsFile::location()), kOthers);
    QCOMPARE(_settings->relay(), RelayServerSettings());
}

void TestSettingsPage::energyPriceAndKeeping_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("price") << "settingsWonPerKwh"
                           << "150.5"
                           << "wonPerKwh" << QJsonValue(150.5) << "150.5";
    QTest::newRow("no price") << "settingsWonPerKwh"
                              << ""
                              << "wonPerKwh" << QJsonValue(QJsonValue::Null) << "";
    QTest::newRow("minutes kept") << "settingsMinuteDays"
                                  << "30"
                                  << "minuteDays" << QJsonValue(30) << "30";
    QTest::newRow("hours for good") << "settingsHourDays"
                                    << ""
                                    << "hourDays" << QJsonValue(QJsonValue::Null) << "";
    QTest::newRow("days kept") << "settingsDayDays"
                               << "3650"
                               << "dayDays" << QJsonValue(3650) << "3650";
}

// "전력 사용량" in "설정": the price per kWh and how long the record keeps its rows, written
// to the member "energy" as the edit ends and read back by the settings object.
void TestSettingsPage::energyPriceAndKeeping() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(QJsonValue, saved);
    QFETCH(QString, shown);
    SettingsPage *page = _open(kOthers);
    QVERIFY(page);
    QVERIFY(edit(page, field));
    // Something to change first, for the rows that clear a field.
    if (typed.isEmpty()) {
        QSignalSpy first(page, &SettingsPage::saved);
        type(edit(page, field), QStringLiteral("7"));
        QTRY_COMPARE_WITH_TIMEOUT(first.size(), 1, 10000);
    }
    QSignalSpy written(page, &SettingsPage::saved);
    type(edit(page, field), typed);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    QCOMPARE(edit(page, field)->text(), shown);
    const QJsonObject file = fileObject();
    QCOMPARE(file.value("energy").toObject().value(key), saved);
    QCOMPARE(file.value("alerts"), QJsonDocument::fromJson(kOthers).object().value("alerts"));
    QCOMPARE(_settings->energy(), EnergySettings::fromJson(file.value("energy")));
}

void TestSettingsPage::savedAsTheEditEnds_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("low voltage") << "settingsVoltsBelow"
                                 << "195"
                                 << "voltsBelow" << QJsonValue(195) << "195";
    QTest::newRow("high voltage, with its unit") << "settingsVoltsAbove"
                                                 << "245 V"
                                                 << "voltsAbove" << QJsonValue(245) << "245";
    QTest::newRow("current, one decimal") << "settingsAmpsAbove"
                                          << "12.5"
                                          << "centiAmpsAbove" << QJsonValue(1250) << "12.50";
    QTest::newRow("current, not watched") << "settingsAmpsAbove"
                                          << ""
                                          << "centiAmpsAbove" << QJsonValue(QJsonValue::Null) << "";
    QTest::newRow("watts") << "settingsWattsAbove"
                           << "3000"
                           << "wattsAbove" << QJsonValue(3000) << "3000";
    QTest::newRow("hold") << QStringLiteral("settingsHold") << QStringLiteral("30")
                          << QStringLiteral("holdSeconds") << QJsonValue(30)
                          << QStringLiteral("30");
    QTest::newRow("hold back to the program's own")
        << QStringLiteral("settingsHold") << QStringLiteral("10") << QStringLiteral("holdSeconds")
        << QJsonValue(QJsonValue::Undefined) << QStringLiteral("10");
    QTest::newRow("unanswered") << "settingsUnanswered"
                                << "600"
                                << "unansweredSeconds" << QJsonValue(600) << "600";
    QTest::newRow("unsteady") << "settingsUnsteady"
                              << "5"
                              << "unsteadyDropouts" << QJsonValue(5) << "5";

    QTest::newRow("unsteady, not watched")
        << "settingsUnsteady"
        << ""
        << "unsteadyDropouts" << QJsonValue(QJsonValue::Null) << "";
}

// Typed and left with Tab: written to the member "alerts" at once; the member's other
// values and the file's other members stay as they were.
void TestSettingsPage::savedAsTheEditEnds() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(QJsonValue, saved);
    QFETCH(QString, shown);
    SettingsPage *page = _open(kOthers);
    QVERIFY(page);
    QSignalSpy written(page, &SettingsPage::saved);
    type(edit(page, field), typed);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    QCOMPARE(edit(page, field)->text(), shown);
    QVERIFY(numberField(page, field)->problem().isEmpty());

    const QJsonObject file = fileObject();
    QCOMPARE(file.value("window"), QJsonDocument::fromJson(kOthers).object().value("window"));
    QCOMPARE(file.value("tray"), QJsonDocument::fromJson(kOthers).object().value("tray"));
    const QJsonObject alerts = file.value("alerts").toObject();
    // Only what differs from the program's own values; what else the member held stays.
    QJsonObject expected = QJsonDocument::fromJson(kOthers).object().value("alerts").toObject();
    if (saved.isUndefined())
        expected.remove(key);
    else
        expected.insert(key, saved);
    QCOMPARE(alerts, expected);
}

void TestSettingsPage::refusedWithTheReason_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a number") << "settingsVoltsBelow"
                                  << "abc"
                                  << "숫자로 적으세요.";
    QTest::newRow("voltage out of range") << "settingsVoltsBelow"
                                          << "600"
                                          << "1에서 500 사이로 적으세요.";
    QTest::newRow("negative current") << "settingsAmpsAbove"
                                      << "-1"
                                      << "0.01에서 100.00 사이로 적으세요.";
    QTest::newRow("three decimals") << "settingsAmpsAbove"
                                    << "1.234"
                                    << "소수점 아래 2자리까지 적을 수 있습니다.";
    QTest::newRow("half a second") << "settingsHold"
                                   << "2.5"
                                   << "소수점 없이 정수로 적으세요.";
    QTest::newRow("hold left empty") << "settingsHold"
                                     << ""
                                     << "값을 적으세요.";
    QTest::newRow("unanswered too short") << "settingsUnanswered"
                                          << "5"
                                          << "10에서 86400 사이로 적으세요.";
    QTest::newRow("more dropouts than polls watched") << "settingsUnsteady"
                                                      << "31"
                                                      << "1에서 30 사이로 적으세요.";
    QTest::newRow("low voltage over the high one")
        << "settingsVoltsBelow"
        << "260"
        << "낮은 전압 기준은 높은 전압 기준보다 낮아야 합니다.";
}

// Refused: the reason under the field and in its description for a screen reader, the
// file untouched; once the value is mended, the reason goes and the value is saved.
void TestSettingsPage::refusedWithTheReason() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    SettingsPage *page = _open(kOthers);
    QVERIFY(page);
    QSignalSpy written(page, &SettingsPage::saved);
    type(edit(page, field), typed);
    QCOMPARE(numberField(page, field)->problem(), reason);
    QCOMPARE(edit(page, field)->accessibleDescription(), reason);
    QCOMPARE(written.size(), 0);
    QCOMPARE(bytesOf(SettingsFile::location()), kOthers);
    // Another field's value saved: the saves go one at a time and each takes every change
    // made by then, so the file shows whether the refused value went with it.
    type(edit(page, QStringLiteral("settingsWattsAbove")), QStringLiteral("4000"));
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    QJsonObject expected = QJsonDocument::fromJson(kOthers).object().value("alerts").toObject();
    expected.insert("wattsAbove", 4000);
    QCOMPARE(fileObject().value("alerts").toObject(), expected);
    QCOMPARE(numberField(page, field)->problem(), reason);

    type(edit(page, field), QStringLiteral("20"));
    QVERIFY(numberField(page, field)->problem().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 2, 10000);
    QVERIFY(edit(page, field)->accessibleDescription().contains(QStringLiteral("–")));
}

// The two switches by keyboard: the tray of the running application follows at once,
// and the session's entry starts the program in the tray exactly while both are on.
void TestSettingsPage::switches() {
    SettingsPage *page = _open({});
    QVERIFY(page);
    auto *stay = page->findChild<QCheckBox *>("settingsStayInTray");
    auto *start = page->findChild<QCheckBox *>("settingsStartWithSession");
    QSignalSpy written(page, &SettingsPage::saved);
    const auto press = [](QCheckBox *box) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    };

    press(stay);
    QVERIFY(stay->isChecked());
    QVERIFY(_tray->stayInTray());
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    QCOMPARE(fileObject().value("tray"),
             QJsonValue(QJsonObject{{"stayInTray", true}, {"startWithSession", false}}));

    press(start);
    QVERIFY(start->isChecked());
    QVERIFY(_session().isOn());
    QVERIFY(_session().command()->endsWith(SessionStart::trayArgument()));
    QTRY_COMPARE(fileObject().value("tray"),
                 QJsonValue(QJsonObject{{"stayInTray", true}, {"startWithSession", true}}));

    press(stay);
    QVERIFY(!_tray->stayInTray());
    QVERIFY(_session().isOn());
    QVERIFY(!_session().command()->contains(SessionStart::trayArgument()));

    press(start);
    QVERIFY(!_session().isOn());
    QVERIFY(!_session().command());
    QTRY_COMPARE(fileObject().value("tray"),
                 QJsonValue(QJsonObject{{"stayInTray", false}, {"startWithSession", false}}));
}

// The entry is the setting: removed by hand, it shows as off whatever the file says.
void TestSettingsPage::entryRemovedByHandShowsOff() {
    QVERIFY(_session().turnOn(false).ok());
    const QByteArray file = R"({"tray":{"startWithSession":true}})";
    SettingsPage *page = _open(file);
    QVERIFY(page);
    QVERIFY(page->findChild<QCheckBox *>("settingsStartWithSession")->isChecked());
    _window->stack->pop();
    QVERIFY(_removeEntryByHand());
    QVERIFY(!_session().isOn());
    page = _open(file);
    QVERIFY(page);
    QVERIFY(!page->findChild<QCheckBox *>("settingsStartWithSession")->isChecked());
    // Reading writes nothing.
    QCOMPARE(bytesOf(SettingsFile::location()), file);
}

// The offscreen platform has no tray: the screen says why staying in the tray does
// nothing, and closing the window still ends the application.
void TestSettingsPage::noTrayIsExplained() {
    QVERIFY(!SystemTray::isAvailable());
    SettingsPage *page = _open(R"({"tray":{"stayInTray":true}})");
    QVERIFY(page);
    auto *note = page->findChild<QLabel *>("settingsStayNote");
    QVERIFY(note->isVisible());
    QVERIFY2(note->text().contains(QStringLiteral("알림 영역(시스템 트레이)이 없어")),
             qPrintable(note->text()));
    QCOMPARE(page->findChild<QCheckBox *>("settingsStayInTray")->accessibleDescription(),
             note->text());
    QVERIFY(!_tray->keepsRunning());
    QVERIFY(_window->window->close());
}

// Every control Tab reaches has a Korean name, and Tab reaches every field and switch.
void TestSettingsPage::everyControlNamed() {
    SettingsPage *page = _open({});
    QVERIFY(page);
    static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));
    auto *first = page->findChild<QCheckBox *>("settingsStayInTray");
    first->setFocus();
    QSet<QWidget *> reached;
    QWidget *at = first;
    for (int i = 0; i < 60 && !reached.contains(at); ++i) {
        reached.insert(at);
        QVERIFY2(hangul.match(at->accessibleName().isEmpty() ? QString() : at->accessibleName())
                         .hasMatch() ||
                     (qobject_cast<QCheckBox *>(at) &&
                      hangul.match(static_cast<QCheckBox *>(at)->text()).hasMatch()),
                 qPrintable(at->objectName()));
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        QVERIFY(at);
    }
    for (const char *name :
         {"settingsStartWithSession", "settingsVoltsBelowEdit", "settingsVoltsAboveEdit",
          "settingsAmpsAboveEdit", "settingsWattsAboveEdit", "settingsHoldEdit",
          "settingsUnansweredEdit", "settingsUnsteadyEdit", "settingsRelayHostEdit",
          "settingsRelayPortEdit", "settingsRelayCertificateEdit", "settingsRelayChoose"})
        QVERIFY2(reached.contains(page->findChild<QWidget *>(name)), name);
}

// Typed and the screen left with Escape at once: the value is saved all the same.
void TestSettingsPage::anEditLeftByEscapeIsKept() {
    SettingsPage *page = _open({});
    QVERIFY(page);
    QLineEdit *volts = edit(page, "settingsVoltsBelow");
    volts->setFocus();
    QTest::keyClick(volts, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(volts, QStringLiteral("199"));
    const QPointer<SettingsPage> open(page);
    QTest::keyClick(volts, Qt::Key_Escape);
    QTRY_VERIFY(!open || open->isClosed());
    QTRY_COMPARE(fileObject().value("alerts").toObject().value("voltsBelow"), QJsonValue(199));
}

// A save that fails is told; what was changed stays on the screen and is written with
// the next change.
void TestSettingsPage::aFailedSaveIsWrittenWithTheNextChange() {
    SettingsPage *page = _open({});
    QVERIFY(page);
    // A folder where the file should be: nothing can replace it.
    QVERIFY(QDir().mkpath(SettingsFile::location()));
    QSignalSpy written(page, &SettingsPage::saved);
    type(edit(page, "settingsVoltsBelow"), QStringLiteral("205"));
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 20000);
    QCOMPARE(page->snackbar()->text(), QStringLiteral("설정을 저장하지 못했습니다."));
    QCOMPARE(edit(page, "settingsVoltsBelow")->text(), QStringLiteral("205"));

    QVERIFY(QDir(SettingsFile::location()).removeRecursively());
    type(edit(page, "settingsWattsAbove"), QStringLiteral("4000"));
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 2, 20000);
    const QJsonObject alerts = fileObject().value("alerts").toObject();
    QCOMPARE(alerts.value("voltsBelow"), QJsonValue(205));
    QCOMPARE(alerts.value("wattsAbove"), QJsonValue(4000));
}

// Checking for a new version once a day: off until the person allows it, and only
// with a feed the venue has set that may be asked; turned on, it is written with the
// feed and the member's other values kept.
void TestSettingsPage::updateChecks_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("note");
    QTest::newRow("no feed") << QByteArray("{}") << false << false
                             << QStringLiteral("업데이트 주소가 정해져 있지 않아");
    QTest::newRow("a feed, never allowed")
        << QByteArray(R"({"updates":{"feed":"https://updates.example.invalid/qx7d.json",)"
                      R"("channel":"venue"}})")
        << true << false << QStringLiteral("updates.example.invalid");
    QTest::newRow("a feed, allowed by the installer")
        << QByteArray(R"({"updates":{"feed":"https://updates.example.invalid/qx7d.json",)"
                      R"("check":true}})")
        << true << true << QStringLiteral("updates.example.invalid");
    QTest::newRow("a feed over http to another computer")
        << QByteArray(R"({"updates":{"feed":"http://updates.example.invalid/qx7d.json",)"
                      R"("check":true}})")
        << false << false << QStringLiteral("https 주소가 아니어서");
}

void TestSettingsPage::updateChecks() {
    QFETCH(QByteArray, file);
    QFETCH(bool, usable);
    QFETCH(bool, on);
    QFETCH(QString, note);
    SettingsPage *page = _open(file);
    QVERIFY(page);
    auto *check = page->findChild<QCheckBox *>("settingsCheckUpdates");
    QVERIFY(check);
    QCOMPARE(check->isEnabled(), usable);
    QCOMPARE(check->isChecked(), on);
    auto *shownNote = page->findChild<QLabel *>("settingsUpdatesNote");
    QVERIFY(shownNote);
    QVERIFY2(shownNote->text().contains(note), qPrintable(shownNote->text()));
    QCOMPARE(check->accessibleDescription(), shownNote->text());
    if (!usable)
        return;
    const QJsonObject before = fileObject().value("updates").toObject();
    QSignalSpy written(page, &SettingsPage::saved);
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Space);
    QCOMPARE(check->isChecked(), !on);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    QJsonObject after = before;
    after.insert("check", !on);
    QCOMPARE(fileObject().value("updates").toObject(), after);
    // The other members as they were.
    QCOMPARE(fileObject().size(), QJsonDocument::fromJson(file).object().size());
}

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
