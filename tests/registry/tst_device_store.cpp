#include "device_list_text.h"
#include "link/link_router.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTest>

namespace {

// Counts observer calls of one store.
struct CallCounter {
    int calls = 0;
    void attach(DeviceStore &store) {
        QObject::connect(&store, &DeviceStore::changed, [this] { ++calls; });
    }
};

// Fills a store with the given devices by writing them as a file and loading it.
void loadDevices(const TempAppData &app, DeviceStore &store, const QString &text) {
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText(text))));
    QCoro::waitFor(store.load());
    QCOMPARE(devicesToText(store.devices()), text);
}

// What a fresh store reads from the file now.
QString reloaded() {
    DeviceStore other;
    QCoro::waitFor(other.load());
    return devicesToText(other.devices());
}

bool isUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

class TestDeviceStore : public QObject {
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void loadReplacesTheList();
    void addOrUpdate_data();
    void addOrUpdate();
    void newDeviceTitle_data();
    void newDeviceTitle();
    void setKeyUnchangedWritesNothing();
    void rename_data();
    void rename();
    void nicknameAnotherBridgeAnswersTo_data();
    void nicknameAnotherBridgeAnswersTo();
    void longNicknameFromTheFileIsKept();
    void remove();
    void observersAfterEveryLoadAndSave();
    void failedSaveStillCallsObservers();
    void exampleFileBytes();
    void stringEncoding_data();
    void stringEncoding();
    void overlappingSavesLeaveLatestList();
    void brokenFileIsKept_data();
    void brokenFileIsKept();
    void brokenCopyNeverOverwritten();
    void fileIsOwnerOnly();
    void locationFollowsAppData();
    void locationWithoutAppData_data();
    void locationWithoutAppData();
    void derivedValues_data();
    void derivedValues();
};

void TestDeviceStore::load_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing file") << false << QByteArray() << "";
    QTest::newRow("empty array") << true << QByteArray("[]") << "";
    QTest::newRow("object at top") << true << QByteArray(R"({"ip":"10.0.0.1"})") << "";
    QTest::newRow("nick missing, key null")
        << true << QByteArray(R"([{"ip":"10.0.0.1","name":"B1","version":"1.0","key":null}])")
        << "10.0.0.1|B1||1.0";
    QTest::newRow("all null")
        << true << QByteArray(R"([{"ip":null,"name":null,"nick":null,"version":null,"key":null}])")
        << "|";
    QTest::newRow("members in another order, extra ignored")
        << true
        << QByteArray(R"([{"key":"k","x":1,"version":"2","nick":"N","name":"B","ip":"10.0.0.2"}])")
        << "10.0.0.2|B|N|2|k";
    QTest::newRow("number as ip mid-list")
        << true
        << QByteArray(R"([{"ip":"10.0.0.1","name":"A"},{"ip":5,"name":"B"},{"ip":"10.0.0.3"}])")
        << "10.0.0.1|A";
    QTest::newRow("bool as key mid-list")
        << true
        << QByteArray(R"([{"ip":"10.0.0.1"},{"ip":"10.0.0.2"},{"ip":"10.0.0.3","key":true}])")
        << "10.0.0.1;10.0.0.2";
    QTest::newRow("element not an object")
        << true << QByteArray(R"([{"ip":"10.0.0.1"},"10.0.0.2",{"ip":"10.0.0.3"}])") << "10.0.0.1";
    QTest::newRow("not JSON") << true << QByteArray(R"([{"ip":"10.0.0.1"},{"ip":)") << "";
    QTest::newRow("not UTF-8") << true << QByteArray("[{\"ip\":\"10.0.0.1\",\"nick\":\"\xff\"}]")
                               << "";
    QTest::newRow("empty file") << true << QByteArray() << "";
}

void TestDeviceStore::load() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    TempAppData app;
    if (exists)
        QVERIFY(app.writeStore(file));

    DeviceStore store;
    CallCounter counter;
    counter.attach(store);
    QCoro::waitFor(store.load());

    // "|" stands for one device whose fields are all empty.
    QCOMPARE(devicesToText(store.devices()), expected == "|" ? QString() : expected);
    QCOMPARE(store.devices().size(), expected.isEmpty() ? 0 : expected.count(';') + 1);
    QCOMPARE(counter.calls, 1);
}

void TestDeviceStore::loadReplacesTheList() {
    TempAppData app;
    DeviceStore store;
    loadDevices(app, store, "10.0.0.1|A;10.0.0.2|B");
    QVERIFY(QFile::remove(app.storePath()));
    QCoro::waitFor(store.load());
    QVERIFY(store.devices().isEmpty());
}

void TestDeviceStore::addOrUpdate_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("index"); // of the returned device in the list after

    QTest::newRow("empty list: appended") << ""
                                          << "10.0.0.1"
                                          << "B1"
                                          << "1.0"
                                          << "10.0.0.1|B1||1.0" << 0;
    QTest::newRow("new name and address: appended at the end") << "10.0.0.1|A"
                                                               << "10.0.0.2"
                                                               << "B"
                                                               << "1"
                                                               << "10.0.0.1|A;10.0.0.2|B||1" << 1;
    QTest::newRow("name known at another address: moves, nick and key kept")
        << "10.0.0.1|A;10.0.0.2|B|Lab|1|0123456789ab"
        << "10.0.0.9"
        << "B"
        << "2"
        << "10.0.0.1|A;10.0.0.9|B|Lab|2|0123456789ab" << 1;
    QTest::newRow("address of a device with another name: appended, address shared")
        << "10.0.0.5|A"
        << "10.0.0.5"
        << "B"
        << "2"
        << "10.0.0.5|A;10.0.0.5|B||2" << 1;
    QTest::newRow("empty name and version at a known address: found, unchanged")
        << "10.0.0.5|A|N|1|k"
        << "10.0.0.5"
        << ""
        << ""
        << "10.0.0.5|A|N|1|k" << 0;
    QTest::newRow("empty name at a known address: version updated, name kept")
        << "10.0.0.5|A|N|1"
        << "10.0.0.5"
        << ""
        << "3"
        << "10.0.0.5|A|N|3" << 0;
    QTest::newRow("name at the address of an unnamed device: that device takes it")
        << "10.0.0.4;10.0.0.5||N"
        << "10.0.0.5"
        << "B"
        << "1"
        << "10.0.0.4;10.0.0.5|B|N|1" << 1;
    QTest::newRow("name match comes before address match") << "10.0.0.1;10.0.0.2|B"
                                                           << "10.0.0.1"
                                                           << "B"
                                                           << ""
                                                           << "10.0.0.1;10.0.0.1|B" << 1;
    QTest::newRow("first device by name in list order")
        << "10.0.0.1|B|first;10.0.0.2|B|second"
        << "10.0.0.3"
        << "B"
        << ""
        << "10.0.0.3|B|first;10.0.0.2|B|second" << 0;
    QTest::newRow("first device by address in list order")
        << "10.0.0.1|A;10.0.0.1||x;10.0.0.1||y"
        << "10.0.0.1"
        << ""
        << "7"
        << "10.0.0.1|A||7;10.0.0.1||x;10.0.0.1||y" << 0;
    QTest::newRow("names compare case-sensitively") << "10.0.0.1|b"
                                                    << "10.0.0.2"
                                                    << "B"
                                                    << ""
                                                    << "10.0.0.1|b;10.0.0.2|B" << 1;
    QTest::newRow("empty name at a new address: appended without name")
        << "10.0.0.1|A"
        << "10.0.0.2"
        << ""
        << ""
        << "10.0.0.1|A;10.0.0.2" << 1;
}

void TestDeviceStore::addOrUpdate() {
    QFETCH(QString, before);
    QFETCH(QString, ip);
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, after);
    QFETCH(int, index);
    TempAppData app;
    DeviceStore store;
    loadDevices(app, store, before);
    const QList<SavedDevicePtr> held = store.devices();
    QVERIFY(QFile::remove(app.storePath()));
    CallCounter counter;
    counter.attach(store);

    const SavedDevicePtr result = QCoro::waitFor(store.addOrUpdate(ip, name, version));

    QCOMPARE(devicesToText(store.devices()), after);
    QVERIFY(result == store.devices().at(index));
    // Devices change in place: every object held before is still the one in the list.
    for (qsizetype i = 0; i < held.size(); ++i)
        QVERIFY(store.devices().at(i) == held.at(i));
    QCOMPARE(reloaded(), after); // written, also when nothing changed
    QCOMPARE(counter.calls, 1);
}

void TestDeviceStore::newDeviceTitle_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("named") << "B1"
                           << "B1";
    QTest::newRow("unnamed") << ""
                             << "QX7D";
}

void TestDeviceStore::newDeviceTitle() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    TempAppData app;
    DeviceStore store;
    const SavedDevicePtr d = QCoro::waitFor(store.addOrUpdate("10.0.0.1", name, "1.0"));
    QVERIFY(d->nick.isEmpty());
    QVERIFY(d->key.isEmpty());
    QCOMPARE(d->title(), title);
}

void TestDeviceStore::setKeyUnchangedWritesNothing() {
    TempAppData app;
    DeviceStore store;
    CallCounter counter;
    counter.attach(store);
    const SavedDevicePtr d = QCoro::waitFor(store.addOrUpdate("10.0.0.1", "B1", "1.0"));
    QCoro::waitFor(store.setKey(d, "0123456789ab"));
    QCOMPARE(counter.calls, 2);
    QCOMPARE(reloaded(), "10.0.0.1|B1||1.0|0123456789ab");

    const QByteArray marker("unchanged");
    QVERIFY(app.writeStore(marker));
    QCoro::waitFor(store.setKey(d, "0123456789ab"));
    QCOMPARE(app.storeBytes(), marker);
    QCOMPARE(counter.calls, 2);

    QCoro::waitFor(store.setKey(d, "ba9876543210"));
    QCOMPARE(counter.calls, 3);
    QCOMPARE(reloaded(), "10.0.0.1|B1||1.0|ba9876543210");
}

void TestDeviceStore::rename_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("title");

    QTest::newRow("spaces around") << "  Lab  "
                                   << "Lab"
                                   << "Lab";
    QTest::newRow("tabs and line breaks") << "\t\nLab\r\n"
                                          << "Lab"
                                          << "Lab";
    QTest::newRow("inner space kept") << " Lab 2 "
                                      << "Lab 2"
                                      << "Lab 2";
    QTest::newRow("byte order mark") << QString::fromUtf16(u"\uFEFFLab\uFEFF") << "Lab"
                                     << "Lab";
    QTest::newRow("no-break, ideographic, line separator")
        << QString::fromUtf16(u"\u00A0\u3000Lab\u2028\u205F") << "Lab"
        << "Lab";
    QTest::newRow("next line, en quad")
        << QString::fromUtf16(u"\u0085\u2000실험실\u2000") << "실험실"
        << "실험실";
    QTest::newRow("zero-width space is not white space")
        << QString::fromUtf16(u"\u200BLab") << QString::fromUtf16(u"\u200BLab")
        << QString::fromUtf16(u"\u200BLab");
    QTest::newRow("only white space clears") << QString::fromUtf16(u" \uFEFF\t ") << ""
                                             << "B1";
    QTest::newRow("empty clears") << ""
                                  << ""
                                  << "B1";

    const qsizetype most = DeviceStore::maxNickLength;
    const QString longest(most, u'\uAC00');
    QTest::newRow("longest kept") << longest << longest << longest;
    QTest::newRow("longer cut to the longest") << longest + "xyz" << longest << longest;
    const QString pairAtTheCut = QString(most - 1, u'a') + QString::fromUtf16(u"\U0001F600");
    QTest::newRow("cut never splits a surrogate pair")
        << pairAtTheCut << QString(most - 1, u'a') << QString(most - 1, u'a');
    const QString spaceAtTheCut = QString(most - 1, u'a') + " b";
    QTest::newRow("cut, then trimmed again")
        << spaceAtTheCut << QString(most - 1, u'a') << QString(most - 1, u'a');
    QTest::newRow("white space around does not count")
        << "   " + longest + "   " << longest << longest;
}

void TestDeviceStore::rename() {
    QFETCH(QString, given);
    QFETCH(QString, stored);
    QFETCH(QString, title);
    TempAppData app;
    DeviceStore store;
    loadDevices(app, store, "10.0.0.1|B1|Old|1.0");
    CallCounter counter;
    counter.attach(store);

    QCoro::waitFor(store.rename(store.devices().at(0), given));

    QCOMPARE(store.devices().at(0)->nick, stored);
    QCOMPARE(store.devices().at(0)->title(), title);
    QCOMPARE(counter.calls, 1);
    DeviceStore other;
    QCoro::waitFor(other.load());
    QCOMPARE(other.devices().at(0)->nick, stored);
}

// A nickname another saved bridge answers to, as its nickname, name or address, is
// refused, judged on the file as it is when written: another program may have given it
// away just before. The bridge that holds it is told, and nothing changes.
void TestDeviceStore::nicknameAnotherBridgeAnswersTo_data() {
    QTest::addColumn<QString>("elsewhere"); // what another program renames first
    QTest::addColumn<QString>("given");     // the nickname B is given here
    QTest::addColumn<QString>("holder");    // the name of the bridge that holds it
    QTest::addColumn<QString>("after");

    const QString none;
    QTest::newRow("another's nickname") << none << "Hall"
                                        << "A"
                                        << "10.0.0.1|A|Hall|1.0;10.0.0.2|B||1.0";
    QTest::newRow("another's nickname, trimmed") << none << " Hall\t"
                                                 << "A"
                                                 << "10.0.0.1|A|Hall|1.0;10.0.0.2|B||1.0";
    QTest::newRow("another's name") << none << "A"
                                    << "A"
                                    << "10.0.0.1|A|Hall|1.0;10.0.0.2|B||1.0";
    QTest::newRow("another's address") << none << "10.0.0.1"
                                       << "A"
                                       << "10.0.0.1|A|Hall|1.0;10.0.0.2|B||1.0";
    QTest::newRow("given away meanwhile") << "Stage"
                                          << "Stage"
                                          << "A"
                                          << "10.0.0.1|A|Stage|1.0;10.0.0.2|B||1.0";
    QTest::newRow("freed meanwhile") << "Stage"
                                     << "Hall"
                                     << ""
                                     << "10.0.0.1|A|Stage|1.0;10.0.0.2|B|Hall|1.0";
    QTest::newRow("its own name") << none << "B"
                                  << ""
                                  << "10.0.0.1|A|Hall|1.0;10.0.0.2|B|B|1.0";
    QTest::newRow("another case") << none << "hall"
                                  << ""
                                  << "10.0.0.1|A|Hall|1.0;10.0.0.2|B|hall|1.0";
}

void TestDeviceStore::nicknameAnotherBridgeAnswersTo() {
    QFETCH(QString, elsewhere);
    QFETCH(QString, given);
    QFETCH(QString, holder);
    QFETCH(QString, after);
    TempAppData app;
    DeviceStore store;
    loadDevices(app, store, "10.0.0.1|A|Hall|1.0;10.0.0.2|B||1.0");
    if (!elsewhere.isEmpty()) {
        DeviceStore other;
        QCoro::waitFor(other.load());
        QCOMPARE(QCoro::waitFor(other.rename(other.devices().at(0), elsewhere)), nullptr);
    }
    const SavedDevicePtr held = QCoro::waitFor(store.rename(store.devices().at(1), given));
    QCOMPARE(held ? held->name : QString(), holder);
    if (held)
        QCOMPARE(held, store.devices().at(0));
    QCOMPARE(devicesToText(store.devices()), after);
    QCOMPARE(reloaded(), after);
}

// Only what the user gives now is capped: a longer nickname the file already holds
// stays whole through loads and saves.
void TestDeviceStore::longNicknameFromTheFileIsKept() {
    TempAppData app;
    const QString huge(1 << 20, u'n');
    DeviceStore store;
    loadDevices(app, store, "10.0.0.1|A|" + huge + ";10.0.0.2|B");
    QCoro::waitFor(store.rename(store.devices().at(1), "Lab"));
    QCoro::waitFor(store.addOrUpdate("10.0.0.3", "C", "1.0"));
    QCOMPARE(reloaded(), "10.0.0.1|A|" + huge + ";10.0.0.2|B|Lab;10.0.0.3|C||1.0");
}

void TestDeviceStore::remove() {
    TempAppData app;
    DeviceStore store;
    loadDevices(app, store, "10.0.0.1|A;10.0.0.2|B;10.0.0.3|C");
    CallCounter counter;
    counter.attach(store);
    const SavedDevicePtr middle = store.devices().at(1);

    QCoro::waitFor(store.remove(middle));
    QCOMPARE(devicesToText(store.devices()), "10.0.0.1|A;10.0.0.3|C");
    QCOMPARE(reloaded(), "10.0.0.1|A;10.0.0.3|C");
    QCOMPARE(counter.calls, 1);

    // An equal copy is another device: nothing is removed, the file is still written.
    const auto copy = std::make_shared<SavedDevice>(*store.devices().at(0));
    QVERIFY(QFile::remove(app.storePath()));
    QCoro::waitFor(store.remove(copy));
    QCOMPARE(devicesToText(store.devices()), "10.0.0.1|A;10.0.0.3|C");
    QCOMPARE(reloaded(), "10.0.0.1|A;10.0.0.3|C");
    QCOMPARE(counter.calls, 2);
}

void TestDeviceStore::observersAfterEveryLoadAndSave() {
    TempAppData app;
    DeviceStore store;
    QStringList calls;
    QObject::connect(&store, &DeviceStore::changed,
                     [&] { calls << "first:" + devicesToText(store.devices()); });
    QObject::connect(&store, &DeviceStore::changed, [&] { calls << "second"; });

    QCoro::waitFor(store.load());
    const SavedDevicePtr d = QCoro::waitFor(store.addOrUpdate("10.0.0.1", "A", "1"));
    QCoro::waitFor(store.setKey(d, "k"));
    QCoro::waitFor(store.setKey(d, "k"));
    QCoro::waitFor(store.rename(d, "N"));
    QCoro::waitFor(store.remove(d));

    // Each observer sees the list as it stands after the change, in registration order.
    const QStringList expected{"first:",
                               "second",
                               "first:10.0.0.1|A||1",
                               "second",
                               "first:10.0.0.1|A||1|k",
                               "second",
                               "first:10.0.0.1|A|N|1|k",
                               "second",
                               "first:",
                               "second"};
    QCOMPARE(calls, expected);
}

void TestDeviceStore::failedSaveStillCallsObservers() {
    TempAppData app;
    QFile blocker(app.path() + "/not-a-dir");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("APPDATA", QFile::encodeName(blocker.fileName())); // QX7D cannot be made under it

    DeviceStore store;
    CallCounter counter;
    counter.attach(store);
    QStringList order;
    QObject::connect(&store, &DeviceStore::saveFailed, [&] { order << "failed"; });
    QObject::connect(&store, &DeviceStore::changed, [&] { order << "changed"; });
    QCoro::waitFor(store.load());
    QCOMPARE(counter.calls, 1);
    const SavedDevicePtr d = QCoro::waitFor(store.addOrUpdate("10.0.0.1", "A", "1"));
    QCOMPARE(counter.calls, 2);
    QCOMPARE(store.devices().size(), 1);
    QVERIFY(store.devices().at(0) == d);
    // The holders hear of the failure first, then of the change as after any save.
    QCOMPARE(order, QStringList({"changed", "failed", "changed"}));

    // The next save that can write writes the whole list.
    qputenv("APPDATA", QFile::encodeName(app.path()));
    QCoro::waitFor(store.rename(d, "N"));
    QCOMPARE(counter.calls, 3);
    QCOMPARE(order.count("failed"), 1);
    QCOMPARE(reloaded(), "10.0.0.1|A|N|1");
}

void TestDeviceStore::exampleFileBytes() {
    TempAppData app;
    DeviceStore store;
    QCoro::waitFor(store.addOrUpdate("192.168.0.23", "B1", "1.0"));
    QCOMPARE(
        app.storeBytes(),
        QByteArray(R"([{"ip":"192.168.0.23","name":"B1","nick":"","version":"1.0","key":""}])"));

    QCoro::waitFor(store.remove(store.devices().at(0)));
    QCOMPARE(app.storeBytes(), QByteArray("[]"));
}

void TestDeviceStore::stringEncoding_data() {
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("quote and backslash") << R"(a"b\c)" << QByteArray(R"("a\"b\\c")");
    QTest::newRow("short escapes") << "\b\f\n\r\t" << QByteArray(R"("\b\f\n\r\t")");
    QTest::newRow("other control codes") << QString(QChar(0)) + QChar(1) + QChar(0x0B) + QChar(0x1F)
                                         << QByteArray(R"("\u0000\u0001\u000b\u001f")");
    QTest::newRow("space, slash and DEL as themselves") << " /\x7f" << QByteArray("\" /\x7f\"");
    QTest::newRow("Korean as UTF-8")
        << "실험실" << QByteArray("\"\xec\x8b\xa4\xed\x97\x98\xec\x8b\xa4\"");
    QTest::newRow("outside the BMP as UTF-8")
        << QString::fromUcs4(U"\U0001F50C") << QByteArray("\"\xf0\x9f\x94\x8c\"");
    QTest::newRow("line separators as UTF-8")
        << QString::fromUtf16(u"\u2028\u2029") << QByteArray("\"\xe2\x80\xa8\xe2\x80\xa9\"");
    QTest::newRow("lone surrogate escaped")
        << QString("a") + QChar(0xD800) + "b" << QByteArray(R"("a\ud800b")");
}

void TestDeviceStore::stringEncoding() {
    QFETCH(QString, nick);
    QFETCH(QByteArray, written);
    TempAppData app;
    DeviceStore store;
    const SavedDevicePtr d = QCoro::waitFor(store.addOrUpdate("10.0.0.1", "B1", "1.0"));
    d->nick = nick; // as stored, without trimming
    QCoro::waitFor(store.setKey(d, "k"));

    const QByteArray bytes = app.storeBytes();
    QCOMPARE(bytes, R"([{"ip":"10.0.0.1","name":"B1","nick":)" + written +
                        R"(,"version":"1.0","key":"k"}])");
    QVERIFY(isUtf8(bytes));
    DeviceStore other;
    QCoro::waitFor(other.load());
    QCOMPARE(other.devices().size(), 1);
    QCOMPARE(other.devices().at(0)->nick, nick);
}

void TestDeviceStore::overlappingSavesLeaveLatestList() {
    TempAppData app;
    DeviceStore store;
    QCoro::waitFor(store.load());
    int calls = 0;
    QObject::connect(&store, &DeviceStore::changed, [&] { ++calls; });

    // Start many operations without waiting for any, as a scan's results and the
    // home poll's key may arrive together, then wait for them all.
    std::vector<QCoro::Task<SavedDevicePtr>> adds;
    std::vector<QCoro::Task<void>> others;
    for (int i = 0; i < 40; ++i)
        adds.push_back(store.addOrUpdate(QString("10.0.1.%1").arg(i), QString("B%1").arg(i), "1"));
    for (int i = 0; i < 40; i += 3)
        others.push_back(store.setKey(store.devices().at(i), QString("key%1").arg(i)));
    for (int i = 0; i < 40; i += 5)
        adds.push_back(store.rename(store.devices().at(i), QString(" nick%1 ").arg(i)));
    others.push_back(store.remove(store.devices().at(7)));
    for (auto &t : adds)
        QCoro::waitFor(std::move(t));
    for (auto &t : others)
        QCoro::waitFor(std::move(t));

    QCOMPARE(calls, 40 + 14 + 8 + 1);
    QCOMPARE(store.devices().size(), 39);
    QCOMPARE(app.storeBytes(), StoreFile::encode(store.devices()));
    QCOMPARE(reloaded(), devicesToText(store.devices()));
}

void TestDeviceStore::brokenFileIsKept_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("kept");

    QTest::newRow("wrong member type mid-list")
        << QByteArray(R"([{"ip":"10.0.0.1","name":"A"},{"ip":5,"name":"B"},{"ip":"10.0.0.3"}])")
        << "10.0.0.1|A" << true;
    QTest::newRow("object at top") << QByteArray(R"({"ip":"10.0.0.1"})") << "" << true;
    QTest::newRow("not JSON") << QByteArray("[{\"ip\":\"10.0.0.1\"},") << "" << true;
    QTest::newRow("empty array") << QByteArray("[]") << "" << false;
    QTest::newRow("nulls") << QByteArray(R"([{"ip":"10.0.0.1","key":null}])") << "10.0.0.1"
                           << false;
}

void TestDeviceStore::brokenFileIsKept() {
    QFETCH(QByteArray, file);
    QFETCH(QString, read);
    QFETCH(bool, kept);
    TempAppData app;
    QVERIFY(app.writeStore(file));
    DeviceStore store;
    QCoro::waitFor(store.load());
    QCOMPARE(devicesToText(store.devices()), read);
    // Loading alone changes nothing on disk.
    QCOMPARE(app.storeBytes(), file);
    QVERIFY(!QFile::exists(app.storePath() + ".broken"));

    const SavedDevicePtr d = QCoro::waitFor(store.addOrUpdate("10.0.0.9", "Z", "1"));
    const QString expected = read.isEmpty() ? "10.0.0.9|Z||1" : read + ";10.0.0.9|Z||1";
    QCOMPARE(reloaded(), expected);
    QCOMPARE(QFile::exists(app.storePath() + ".broken"), kept);
    if (kept) {
        QFile copy(app.storePath() + ".broken");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), file);
    }

    // Only the first save after the load keeps a copy.
    QCoro::waitFor(store.rename(d, "N"));
    const QStringList files = QDir(app.storeDir()).entryList(QDir::Files);
    QCOMPARE(files.filter(".broken").size(), kept ? 1 : 0);
}

void TestDeviceStore::brokenCopyNeverOverwritten() {
    TempAppData app;
    const QList<QByteArray> broken{"[1]", "{}", "[{\"ip\":false}]"};
    for (const QByteArray &bytes : broken) {
        QVERIFY(app.writeStore(bytes));
        DeviceStore store;
        QCoro::waitFor(store.load());
        QCoro::waitFor(store.addOrUpdate("10.0.0.1", "A", "1"));
    }
    const QStringList names{".broken", ".broken.1", ".broken.2"};
    for (int i = 0; i < names.size(); ++i) {
        QFile copy(app.storePath() + names.at(i));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
        QCOMPARE(copy.readAll(), broken.at(i));
    }
    QCOMPARE(reloaded(), "10.0.0.1|A||1");
}

void TestDeviceStore::fileIsOwnerOnly() {
#ifndef Q_OS_UNIX
    QSKIP("File permissions for group and others exist on Unix only");
#else
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteOther | QFileDevice::ExeOther;
    TempAppData app;
    DeviceStore store;
    QCoro::waitFor(store.addOrUpdate("10.0.0.1", "A", "1"));
    QFileDevice::Permissions p = QFile::permissions(app.storePath());
    QVERIFY(p & QFileDevice::ReadOwner);
    QVERIFY(p & QFileDevice::WriteOwner);
    QCOMPARE(p & groupOrOther, QFileDevice::Permissions());

    // A file left readable by an earlier writer is tightened at the next save, and
    // the copy of a broken file is as private as the file.
    QVERIFY(app.writeStore("[7]"));
    QVERIFY(QFile::setPermissions(app.storePath(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCoro::waitFor(store.load());
    QCoro::waitFor(store.addOrUpdate("10.0.0.1", "A", "1"));
    QCOMPARE(QFile::permissions(app.storePath()) & groupOrOther, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(app.storePath() + ".broken") & groupOrOther,
             QFileDevice::Permissions());
#endif
}

void TestDeviceStore::locationFollowsAppData() {
    TempAppData app;
    const QString expected = QDir::toNativeSeparators(app.path()) + QDir::separator() + "QX7D" +
                             QDir::separator() + "devices.json";
    QCOMPARE(DeviceStore::storeFile(), expected);
    DeviceStore store;
    QCoro::waitFor(store.addOrUpdate("10.0.0.1", "A", "1"));
    QVERIFY(QFile::exists(expected));
}

void TestDeviceStore::locationWithoutAppData_data() {
    QTest::addColumn<bool>("setEmpty");
    QTest::newRow("unset") << false;
    QTest::newRow("set but empty") << true;
}

void TestDeviceStore::locationWithoutAppData() {
    QFETCH(bool, setEmpty);
    TempAppData app; // restores APPDATA afterwards
    if (setEmpty)
        qputenv("APPDATA", "");
    else
        qunsetenv("APPDATA");
#ifdef Q_OS_WIN
    const QString base = QDir::tempPath();
#else
    // The user's data directory, pointed into the test's own directory.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    const QString base = app.path() + "/data-home";
    qputenv("XDG_DATA_HOME", QFile::encodeName(base));
    auto restore = qScopeGuard([&] {
        if (oldDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldDataHome);
    });
#endif
    const QString expected = QDir::toNativeSeparators(base) + QDir::separator() + "QX7D" +
                             QDir::separator() + "devices.json";
    QCOMPARE(DeviceStore::storeFile(), expected);
#ifndef Q_OS_WIN
    DeviceStore store;
    QCoro::waitFor(store.addOrUpdate("10.0.0.1", "A", "1"));
    QVERIFY(QFile::exists(expected));
    DeviceStore other;
    QCoro::waitFor(other.load());
    QCOMPARE(devicesToText(other.devices()), "10.0.0.1|A||1");
#endif
}

void TestDeviceStore::derivedValues_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("remoteReady");
    QTest::addColumn<QString>("cloudId"); // empty: none

    QTest::newRow("nick first") << "10.0.0.1|B1|Lab|1|0123456789ab"
                                << "Lab" << true << "B1-0123456789ab";
    QTest::newRow("name without key") << "10.0.0.1|B1"
                                      << "B1" << false << "";
    QTest::newRow("key without name") << "10.0.0.1|||1|0123456789ab"
                                      << "QX7D" << false << "";
    QTest::newRow("nick without name") << "10.0.0.1||Lab"
                                       << "Lab" << false << "";
}

void TestDeviceStore::derivedValues() {
    QFETCH(QString, device);
    QFETCH(QString, title);
    QFETCH(bool, remoteReady);
    QFETCH(QString, cloudId);
    const SavedDevicePtr d = devicesFromText(device).at(0);
    QCOMPARE(d->title(), title);
    QCOMPARE(d->remoteReady(), remoteReady);
    const Qx7d link = d->link(LinkRouter::make());
    QCOMPARE(link.ip, d->ip);
    QCOMPARE(link.cloudId.has_value(), !cloudId.isEmpty());
    if (link.cloudId)
        QCOMPARE(*link.cloudId, cloudId);
}

QTEST_GUILESS_MAIN(TestDeviceStore)
#include "tst_device_store.moc"
