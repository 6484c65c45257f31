// The bridges' options file: what is written, what is read back tolerantly, and how an
// entry follows its bridge through a new nickname, a new address and its removal.

#include "options/bridge_options_file.h"
#include "options/bridge_options_host.h"
#include "registry/device_store.h"
#include "result_text.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

namespace {

SavedDevicePtr device(QString ip, QString name, QString nick = {}) {
    auto d = std::make_shared<SavedDevice>();
    d->ip = std::move(ip);
    d->name = std::move(name);
    d->nick = std::move(nick);
    return d;
}

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The screens' copy of the options, loaded over the registry and the options file as
// they are in the data folder.
struct LoadedHost {
    std::shared_ptr<DeviceStore> store = std::make_shared<DeviceStore>();
    BridgeOptionsHost host{store};
    LoadedHost() {
        QCoro::waitFor(store->load());
        QCoro::waitFor(host.load());
    }
};

} // namespace

class TestBridgeOptionsFile : public QObject {
    Q_OBJECT

private slots:
    void roundTrip() {
        BridgeOptions amp;
        amp.bridge = {"192.168.0.31", "QX7D-0A11"};
        amp.channelNames[0] = QStringLiteral("메인 앰프 L");
        amp.channelNames[2] = QStringLiteral("무선 마이크 수신기");
        amp.lockedChannels = 0x04 | 0x80;
        BridgeOptions desk;
        desk.bridge = {"192.168.0.23", ""};
        desk.locked = true;
        desk.alerts = QJsonObject{{"voltsBelow", 190}};
        const BridgeOptionsFile::Content content{{amp, desk}, {}, false};
        const QByteArray bytes = BridgeOptionsFile::encode(content);
        QCOMPARE(
            bytes,
            QStringLiteral(
                R"({"bridges":[{"channels":["메인 앰프 L","","무선 마이크 수신기","","","","",""],)"
                R"("ip":"192.168.0.31","lockedChannels":[3,8],"name":"QX7D-0A11"},)"
                R"({"alerts":{"voltsBelow":190},"ip":"192.168.0.23","locked":true,"name":""}]})")
                .toUtf8());
        QVERIFY(BridgeOptionsFile::decode(bytes) == content);
    }

    // What this version cannot read is kept and written back: a later version's members
    // and elements, a hand edit's stray element.
    void keepsWhatItDoesNotKnow() {
        const QByteArray bytes =
            R"({"bridges":[{"ip":"10.0.0.5","name":"A","channels":["x"],"colour":"red"},)"
            R"(7,{"name":""},{"ip":"10.0.0.6","name":"B","locked":true}],"future":1})";
        BridgeOptionsFile::Content content = BridgeOptionsFile::decode(bytes);
        QVERIFY(!content.unreadable);
        QCOMPARE(content.bridges.size(), 2);
        QCOMPARE(content.bridges[0].channelName(0), QStringLiteral("x"));
        QCOMPARE(content.bridges[0].channelName(1), QString());
        QCOMPARE(content.unread.size(), 2);
        const QByteArray again = BridgeOptionsFile::encode(content);
        QVERIFY(again.contains(R"("colour":"red")"));
        QVERIFY(again.contains(R"(7,{"name":""})"));
        QCOMPARE(BridgeOptionsFile::decode(again).bridges, content.bridges);
    }

    // What guards orders (which bridge an element names, its lock and its locked
    // channels) is read strictly: a value of another kind leaves the locks unknown, and
    // the file unreadable as one that does not parse. What guards nothing (names,
    // alerts) is read tolerantly; copies of one bridge's element lend it every lock.
    void readsLocks_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<qint64>("lockedChannels");
        const QByteArray a = R"("ip":"10.0.0.5","name":"A")";
        const auto file = [](const QByteArray &bridges) {
            return R"({"bridges":)" + bridges + "}";
        };
        QTest::newRow("locked") << file("[{" + a + R"(,"locked":true}])") << false << true
                                << qint64(0);
        QTest::newRow("locked as text")
            << file("[{" + a + R"(,"locked":"true"}])") << true << false << qint64(0);
        QTest::newRow("locked as a number")
            << file("[{" + a + R"(,"locked":1}])") << true << false << qint64(0);
        QTest::newRow("locked as a list")
            << file("[{" + a + R"(,"locked":[true]}])") << true << false << qint64(0);
        QTest::newRow("channels as one number")
            << file("[{" + a + R"(,"lockedChannels":3}])") << true << false << qint64(0);
        QTest::newRow("a channel as text")
            << file("[{" + a + R"(,"lockedChannels":["3"]}])") << true << false << qint64(0);
        QTest::newRow("a channel not a whole number")
            << file("[{" + a + R"(,"lockedChannels":[3.5]}])") << true << false << qint64(0);
        QTest::newRow("the address as a number")
            << file(R"([{"ip":5,"name":"A","locked":true}])") << true << false << qint64(0);
        QTest::newRow("the bridges as an object")
            << file("{\"0\":{" + a + R"(,"locked":true}})") << true << false << qint64(0);
        QTest::newRow("the bridges as text") << file(R"("A")") << true << false << qint64(0);
        QTest::newRow("channels out of range")
            << file("[{" + a + R"(,"lockedChannels":[0,9,-1,3]}])") << false << false
            << qint64(0x04);
        QTest::newRow("an unlocked copy before the locked one")
            << file("[{" + a + R"(,"channels":["x"]},{)" + a + R"(,"locked":true}])") << false
            << true << qint64(0);
        QTest::newRow("copies each locking a channel")
            << file("[{" + a + R"(,"lockedChannels":[1]},{)" + a + R"(,"lockedChannels":[3]}])")
            << false << false << qint64(0x05);
        QTest::newRow("null as no lock")
            << file("[{" + a + R"(,"locked":null,"lockedChannels":null}])") << false << false
            << qint64(0);
        QTest::newRow("names and alerts of another kind")
            << file("[{" + a + R"(,"channels":"x","alerts":[1],"locked":true}])") << false << true
            << qint64(0);
        QTest::newRow("no bridges at all") << QByteArray("{}") << false << false << qint64(0);
    }
    void readsLocks() {
        QFETCH(QByteArray, file);
        QFETCH(bool, unreadable);
        const BridgeOptionsFile::Content content = BridgeOptionsFile::decode(file);
        QCOMPARE(content.unreadable, unreadable);
        if (unreadable)
            return;
        const SavedDevicePtr a = device("10.0.0.5", "A");
        const BridgeOptions *options = content.of(a, {a});
        QTEST(options ? options->locked : false, "locked");
        QTEST(options ? options->lockedChannels : qint64(0), "lockedChannels");
    }

    // A file whose locks are of another kind is kept aside by the next change, as one
    // that does not parse; what did read stays, what did not is in the copy.
    void aWrongKindIsKeptAside() {
        TempAppData app;
        QVERIFY(QDir().mkpath(app.storeDir()));
        const QByteArray bytes = R"({"bridges":[{"ip":"10.0.0.5","locked":"true","name":"A"},)"
                                 R"({"ip":"10.0.0.6","locked":true,"name":"B"}]})";
        write(BridgeOptionsFile::location(), bytes);
        QVERIFY(QCoro::waitFor(BridgeOptionsFile::load()).unreadable);
        const SavedDevicePtr a = device("10.0.0.5", "A");
        const SavedDevicePtr b = device("10.0.0.6", "B");
        const std::function<bool(BridgeOptionsFile::Content &)> change =
            [&](BridgeOptionsFile::Content &c) {
                c.edit(a, {a, b}, [](BridgeOptions &o) { o.channelNames[0] = "메인"; });
                return true;
            };
        QCOMPARE(failureText(QCoro::waitFor(BridgeOptionsFile::update(change))), QString());
        QCOMPARE(bytesOf(BridgeOptionsFile::location() + ".broken"), bytes);
        const BridgeOptionsFile::Content read = QCoro::waitFor(BridgeOptionsFile::load());
        QVERIFY(!read.unreadable);
        QVERIFY(read.of(b, {a, b})->locked);
        QCOMPARE(read.of(a, {a, b})->channelName(0), QStringLiteral("메인"));
    }

    // Two saved bridges with one address and name are one bridge: the copy has the
    // options of the first, and a change through it changes that one element.
    void aCopyInTheRegistryHasItsBridgesOptions() {
        const SavedDevicePtr main = device("10.0.0.5", "A", "main");
        const SavedDevicePtr spare = device("10.0.0.5", "A", "spare");
        BridgeOptionsFile::Content content = BridgeOptionsFile::decode(
            R"({"bridges":[{"ip":"10.0.0.5","lockedChannels":[2],"name":"A","locked":true}]})");
        QVERIFY(content.of(spare, {main, spare}));
        QVERIFY(content.of(spare, {main, spare})->locked);
        content.edit(spare, {main, spare}, [](BridgeOptions &o) { o.locked = false; });
        QCOMPARE(content.bridges.size(), 1);
        QVERIFY(!content.of(main, {main, spare})->locked);
        QCOMPARE(content.of(main, {main, spare})->lockedChannels, qint64(0x02));

        // The screens' copy of the options says the same of the copy.
        TempAppData app;
        QVERIFY(app.writeStore(
            R"([{"ip":"10.0.0.5","name":"A","nick":"main","version":"","key":""},)"
            R"({"ip":"10.0.0.5","name":"A","nick":"spare","version":"","key":""},)"
            R"({"ip":"10.0.0.9","name":"A","nick":"moved","version":"","key":""}])"));
        write(BridgeOptionsFile::location(),
              R"({"bridges":[{"ip":"10.0.0.5","locked":true,"name":"A"}]})");
        LoadedHost loaded;
        DeviceStore *store = loaded.store.get();
        BridgeOptionsHost &host = loaded.host;
        for (const SavedDevicePtr &d : store->devices())
            QVERIFY2(host.of(d).locked, qPrintable(d->nick));
    }

    // The screens' copy answers for every saved bridge and for one no longer saved (a
    // screen still open on it): a saved bridge without an element has none, one that is
    // not saved is matched on its own, also once the registry has lost it.
    void theScreensCopyForSavedAndUnsavedBridges() {
        TempAppData app;
        QVERIFY(app.writeStore(R"([{"ip":"10.0.0.5","name":"A","nick":"","version":"","key":""},)"
                               R"({"ip":"10.0.0.6","name":"B","nick":"","version":"","key":""}])"));
        write(BridgeOptionsFile::location(),
              R"({"bridges":[{"ip":"10.0.0.5","locked":true,"name":"A"}]})");
        LoadedHost loaded;
        DeviceStore *store = loaded.store.get();
        BridgeOptionsHost &host = loaded.host;
        const SavedDevicePtr a = store->devices().at(0);
        const SavedDevicePtr b = store->devices().at(1);
        QVERIFY(host.of(a).locked);
        QVERIFY(!host.of(b).locked);
        QCOMPARE(host.of(b).bridge, (BridgeRef{"10.0.0.6", "B"}));
        QVERIFY(host.of(device("10.0.0.5", "A")).locked);
        QVERIFY(!host.of(device("10.0.0.7", "C")).locked);
        QCoro::waitFor(store->remove(a));
        QCOMPARE(store->devices().size(), 1);
        QVERIFY(host.of(a).locked);
        QVERIFY(!host.of(b).locked);
    }

    void aNameIsCleaned_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("ends trimmed") << "  메인 앰프 L  "
                                      << "메인 앰프 L";
        QTest::newRow("line breaks") << "무선\n마이크\t수신기"
                                     << "무선 마이크 수신기";
        QTest::newRow("too long") << QString(50, u'가') << QString(40, u'가');
        QTest::newRow("a surrogate pair not cut in half")
            << QString(39, u'a') + QString::fromUtf8("😀") << QString(39, u'a');
    }
    void aNameIsCleaned() {
        QFETCH(QString, typed);
        QTEST(BridgeOptions::cleanName(typed), "stored");
    }

    // No element for a bridge with nothing set; a new element named as the bridge is
    // saved now; an element that names the bridge at an old address follows it.
    void anEditFollowsItsBridge() {
        const SavedDevicePtr moved = device("10.0.0.9", "A", "무대");
        const SavedDevicePtr other = device("10.0.0.6", "B");
        BridgeOptionsFile::Content content = BridgeOptionsFile::decode(
            R"({"bridges":[{"ip":"10.0.0.5","name":"A","locked":true}]})");
        QVERIFY(content.of(moved, {moved, other})->locked);
        content.edit(moved, {moved, other}, [](BridgeOptions &o) { o.channelNames[1] = "모니터"; });
        QCOMPARE(content.bridges.size(), 1);
        QCOMPARE(content.bridges[0].bridge, (BridgeRef{"10.0.0.9", "A"}));
        content.edit(other, {moved, other}, [](BridgeOptions &o) { o.lockedChannels = 1; });
        QCOMPARE(content.bridges.size(), 2);
        content.edit(other, {moved, other}, [](BridgeOptions &o) { o.lockedChannels = 0; });
        QCOMPARE(content.bridges.size(), 1);
        QVERIFY(!content.of(other, {moved, other}));
    }

    // A file that does not read at all knows no lock: it is unreadable, and the first
    // change keeps it beside the new one.
    void anUnreadableFileIsKeptAside() {
        TempAppData app;
        QVERIFY(QDir().mkpath(app.storeDir()));
        write(BridgeOptionsFile::location(), R"({"bridges":[{"ip":)");
        QVERIFY(QCoro::waitFor(BridgeOptionsFile::load()).unreadable);
        const SavedDevicePtr d = device("10.0.0.5", "A");
        const std::function<bool(BridgeOptionsFile::Content &)> change =
            [&](BridgeOptionsFile::Content &c) {
                c.edit(d, {d}, [](BridgeOptions &o) { o.locked = true; });
                return true;
            };
        QCOMPARE(failureText(QCoro::waitFor(BridgeOptionsFile::update(change))), QString());
        QCOMPARE(bytesOf(BridgeOptionsFile::location() + ".broken"),
                 QByteArray(R"({"bridges":[{"ip":)"));
        const BridgeOptionsFile::Content read = QCoro::waitFor(BridgeOptionsFile::load());
        QVERIFY(!read.unreadable);
        QVERIFY(read.of(d, {d})->locked);
#ifdef Q_OS_UNIX
        QCOMPARE(QFile::permissions(BridgeOptionsFile::location()) & QFileDevice::ReadOther,
                 QFileDevice::Permissions());
#endif
    }

    void noFileIsNoOptions() {
        TempAppData app;
        const BridgeOptionsFile::Content read = QCoro::waitFor(BridgeOptionsFile::load());
        QVERIFY(!read.unreadable);
        QVERIFY(read.bridges.isEmpty());
    }

    // Through the registry: a new nickname keeps the names (the registry's bytes stay
    // as they are), removing the bridge on purpose takes them away, another's stay.
    void followsTheRegistry() {
        TempAppData app;
        const QByteArray registry =
            R"([{"ip":"10.0.0.5","name":"A","nick":"","version":"","key":""},)"
            R"({"ip":"10.0.0.6","name":"B","nick":"","version":"","key":""}])";
        QVERIFY(app.writeStore(registry));
        write(BridgeOptionsFile::location(),
              R"({"bridges":[{"channels":["메인 앰프 L","","","","","","",""],"ip":"10.0.0.5",)"
              R"("name":"A"},{"ip":"10.0.0.6","locked":true,"name":"B"}]})");
        DeviceStore store;
        QCoro::waitFor(store.load());
        const SavedDevicePtr a = store.devices().value(0);
        QCoro::waitFor(store.rename(a, QStringLiteral("무대 왼쪽")));
        QCOMPARE(QCoro::waitFor(BridgeOptionsFile::load()).of(a, store.devices())->channelName(0),
                 QStringLiteral("메인 앰프 L"));
        QCoro::waitFor(store.remove(a));
        const BridgeOptionsFile::Content left = QCoro::waitFor(BridgeOptionsFile::load());
        QCOMPARE(left.bridges.size(), 1);
        QCOMPARE(left.bridges[0].bridge.name, QStringLiteral("B"));
        QVERIFY(left.bridges[0].locked);
    }
};

QTEST_GUILESS_MAIN(TestBridgeOptionsFile)
#include "tst_bridge_options_file.moc"
