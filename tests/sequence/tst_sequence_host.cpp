// The application's power sequence against a real registry file: it follows the saved
// bridges (removed, moved, renamed, removed by another program) and writes its own file.

#include "registry/device_store.h"
#include "result_text.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_host.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sequenceBytes() {
    return fileBytes(SequenceFile::location());
}

// Three saved bridges: A and B at first, C with a nickname.
const QByteArray kRegistry =
    R"([{"ip":"127.0.0.1:1","name":"A","nick":"","version":"1","key":""},)"
    R"({"ip":"127.0.0.1:2","name":"B","nick":"","version":"1","key":""},)"
    R"({"ip":"127.0.0.1:3","name":"C","nick":"Amp","version":"1","key":""}])";

} // namespace

class TestSequenceHost : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::shared_ptr<DeviceStore> _store;
    std::unique_ptr<SequenceHost> _host;

    // The registry and a sequence of C, A (pause 2 s) in their files, both loaded.
    void _loadBoth(const QByteArray &sequence = R"({"pause":2,"bridges":[)"
                                                R"({"ip":"127.0.0.1:3","name":"C"},)"
                                                R"({"ip":"127.0.0.1:1","name":"A"}]})") {
        QVERIFY(_appData->writeStore(kRegistry));
        _writeSequence(sequence);
        QCoro::waitFor(_store->load());
        QCOMPARE(_store->devices().size(), 3);
        QCoro::waitFor(_host->load());
        QVERIFY(_host->isLoaded());
    }

    // The sequence's file with these bytes.
    void _writeSequence(const QByteArray &bytes) {
        QVERIFY(QDir().mkpath(QFileInfo(SequenceFile::location()).path()));
        QFile file(SequenceFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QStringList _names() const {
        QStringList names;
        for (const SavedDevicePtr &d : _host->sequence().bridges)
            names.append(d->name);
        return names;
    }

    SavedDevicePtr _saved(const QString &name) const {
        for (const SavedDevicePtr &d : _store->devices()) {
            if (d->name == name)
                return d;
        }
        return nullptr;
    }

private slots:
    void init() {
        _appData = std::make_unique<TempAppData>();
        QVERIFY(_appData->isValid());
        _store = std::make_shared<DeviceStore>();
        _host = std::make_unique<SequenceHost>(_store);
    }
    void cleanup() {
        _host.reset();
        _store.reset();
        _appData.reset();
    }

    void loadsInTheFilesOrder() {
        int changes = 0;
        connect(_host.get(), &SequenceHost::changed, this, [&] { ++changes; });
        _loadBoth();
        QCOMPARE(_names(), (QStringList{"C", "A"}));
        QCOMPARE(_host->sequence().pause, 2s);
        QCOMPARE(changes, 1);
        // Nothing to mend: the file is left as it was.
        QCOMPARE(sequenceBytes(), QByteArray(R"({"pause":2,"bridges":[)"
                                             R"({"ip":"127.0.0.1:3","name":"C"},)"
                                             R"({"ip":"127.0.0.1:1","name":"A"}]})"));
    }

    void noFileIsAnEmptySequence() {
        QVERIFY(_appData->writeStore(kRegistry));
        QCoro::waitFor(_store->load());
        QCoro::waitFor(_host->load());
        QVERIFY(_host->sequence().bridges.isEmpty());
        QCOMPARE(_host->sequence().pause, SequenceFile::defaultPause);
        QVERIFY(!QFile::exists(SequenceFile::location()));
        // Nothing to switch.
        QCOMPARE(_host->start(true), nullptr);
    }

    // Loading never writes the sequence's file: an entry that names no saved bridge (not
    // saved, the registry unreadable or missing, a bridge named twice) stays in it, and
    // so does the address of a bridge that has moved. Nor does a later reload of the
    // registry write it.
    void loadingNeverRewritesTheFile_data() {
        QTest::addColumn<QByteArray>("registry");
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<QStringList>("names");
        const QByteArray zAndB = R"({"pause":2,"bridges":[{"ip":"127.0.0.1:9","name":"Z"},)"
                                 R"({"ip":"127.0.0.1:2","name":"B"}]})";
        const QByteArray cAndA = R"({"pause":2,"bridges":[{"ip":"127.0.0.1:3","name":"C"},)"
                                 R"({"ip":"127.0.0.1:1","name":"A"}]})";
        QTest::newRow("a bridge not saved") << kRegistry << zAndB << QStringList{"B"};
        QTest::newRow("registry unreadable") << kRegistry.chopped(1) << cAndA << QStringList{};
        QTest::newRow("registry not an array") << QByteArray("{}") << cAndA << QStringList{};
        QTest::newRow("no registry") << QByteArray() << cAndA << QStringList{};
        QTest::newRow("a bridge named twice")
            << kRegistry
            << QByteArray(R"({"pause":2,"bridges":[{"ip":"127.0.0.1:1","name":"A"},)"
                          R"({"ip":"127.0.0.1:1","name":"A"}]})")
            << QStringList{"A"};
        QTest::newRow("a bridge moved")
            << kRegistry
            << QByteArray(R"({"pause":2,"bridges":[{"ip":"127.0.0.1:33","name":"C"}]})")
            << QStringList{"C"};
    }
    void loadingNeverRewritesTheFile() {
        QFETCH(QByteArray, registry);
        QFETCH(QByteArray, sequence);
        QFETCH(QStringList, names);
        if (!registry.isEmpty())
            QVERIFY(_appData->writeStore(registry));
        _writeSequence(sequence);
        QCoro::waitFor(_store->load());
        QCoro::waitFor(_host->load());
        QVERIFY(_host->isLoaded());
        QCOMPARE(_names(), names);
        // Every entry is there, the ones without a saved bridge as missing.
        QCOMPARE(_host->sequence().entries.size(), SequenceFile::decode(sequence).bridges.size());
        QCOMPARE(_host->sequence().content().bridges.size(), _host->sequence().entries.size());
        QTest::qWait(300);
        QCOMPARE(sequenceBytes(), sequence);

        // Another program saves the registry (a nickname): reloaded, nothing is written.
        if (!registry.isEmpty() && registry.endsWith(']')) {
            DeviceStore other;
            QCoro::waitFor(other.load());
            QCoro::waitFor(other.rename(other.devices().at(1), QStringLiteral("Lab")));
            QCoro::waitFor(_store->reload());
            QTest::qWait(300);
            QCOMPARE(_names(), names);
            QCOMPARE(sequenceBytes(), sequence);
        }
    }

    // The registry was unreadable when the sequence was loaded; once it is whole again,
    // the sequence has all its bridges, in the file's order.
    void bridgesComeBackWithTheRegistry() {
        const QByteArray sequence = R"({"pause":2,"bridges":[{"ip":"127.0.0.1:3","name":"C"},)"
                                    R"({"ip":"127.0.0.1:1","name":"A"}]})";
        QVERIFY(_appData->writeStore(kRegistry.left(40)));
        _writeSequence(sequence);
        QCoro::waitFor(_store->load());
        QCoro::waitFor(_host->load());
        QCOMPARE(_names(), QStringList{});
        QCOMPARE(_host->sequence().entries.size(), 2);
        QVERIFY(!_host->sequence().entries.at(0).device);

        QVERIFY(_appData->writeStore(kRegistry));
        QCoro::waitFor(_store->reload());
        QCOMPARE(_names(), (QStringList{"C", "A"}));
        QTest::qWait(300);
        QCOMPARE(sequenceBytes(), sequence);
    }

    // What happens to the registry, and what the sequence and its file make of it.
    void followsTheRegistry_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("removed here")
            << "remove" << QStringList{"A"}
            << QByteArray(R"({"pause":2,"bridges":[{"ip":"127.0.0.1:1","name":"A"}]})");
        QTest::newRow("removed by another program")
            << "removeElsewhere" << QStringList{"A"}
            << QByteArray(R"({"pause":2,"bridges":[{"ip":"127.0.0.1:1","name":"A"}]})");
        QTest::newRow("moved to another address")
            << "move" << QStringList{"C", "A"}
            << QByteArray(R"({"pause":2,"bridges":[{"ip":"127.0.0.1:33","name":"C"},)"
                          R"({"ip":"127.0.0.1:1","name":"A"}]})");
        QTest::newRow("nickname changed")
            << "rename" << QStringList{"C", "A"}
            << QByteArray(R"({"pause":2,"bridges":[{"ip":"127.0.0.1:3","name":"C"},)"
                          R"({"ip":"127.0.0.1:1","name":"A"}]})");
    }
    void followsTheRegistry() {
        QFETCH(QString, change);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, file);
        _loadBoth();
        const SavedDevicePtr c = _saved(QStringLiteral("C"));
        QVERIFY(c);
        if (change == QLatin1String("remove")) {
            QCoro::waitFor(_store->remove(c));
        } else if (change == QLatin1String("removeElsewhere")) {
            // Another program's registry without C.
            DeviceStore other;
            QCoro::waitFor(other.load());
            QCoro::waitFor(other.remove(other.devices().at(2)));
            QCoro::waitFor(_store->reload());
        } else if (change == QLatin1String("move")) {
            QCoro::waitFor(_store->addOrUpdate(QStringLiteral("127.0.0.1:33"), QStringLiteral("C"),
                                               QString()));
        } else {
            QCoro::waitFor(_store->rename(c, QStringLiteral("Amp 2")));
        }
        QCOMPARE(_names(), names);
        QTRY_COMPARE(sequenceBytes(), file);
        // Read again, the file gives the same sequence.
        SequenceHost again(_store);
        QCoro::waitFor(again.load());
        QCOMPARE(again.sequence().bridges, _host->sequence().bridges);
    }

    // Edits: each bridge once, only saved ones, the pause within its bounds.
    void edits() {
        _loadBoth();
        const SavedDevicePtr a = _saved(QStringLiteral("A"));
        const SavedDevicePtr b = _saved(QStringLiteral("B"));
        const SavedDevicePtr c = _saved(QStringLiteral("C"));
        const auto stranger = std::make_shared<SavedDevice>(
            SavedDevice{QStringLiteral("127.0.0.1:8"), QStringLiteral("X"), {}, {}, {}});
        QCOMPARE(failureText(QCoro::waitFor(_host->setBridges({b, a, stranger, b, c}))), QString());
        QCOMPARE(_names(), (QStringList{"B", "A", "C"}));
        QCOMPARE(failureText(QCoro::waitFor(_host->setPause(90s))), QString());
        QCOMPARE(_host->sequence().pause, SequenceFile::maxPause);
        QCOMPARE(sequenceBytes(), QByteArray(R"({"pause":60,"bridges":[)"
                                             R"({"ip":"127.0.0.1:2","name":"B"},)"
                                             R"({"ip":"127.0.0.1:1","name":"A"},)"
                                             R"({"ip":"127.0.0.1:3","name":"C"}]})"));
        QCOMPARE(failureText(QCoro::waitFor(_host->setPause(1500ms))), QString());
        QCOMPARE(failureText(QCoro::waitFor(_host->setBridges({}))), QString());
        QCOMPARE(sequenceBytes(), QByteArray(R"({"pause":1.5,"bridges":[]})"));
    }

    // Changes made while a write is under way all reach the file, the last one last.
    void changesDuringAWrite() {
        _loadBoth();
        const SavedDevicePtr a = _saved(QStringLiteral("A"));
        const SavedDevicePtr b = _saved(QStringLiteral("B"));
        auto first = _host->setBridges({a});
        auto second = _host->setPause(5s);
        auto third = _host->setBridges({b, a});
        // Each learns how the write that holds its change went.
        QCOMPARE(failureText(QCoro::waitFor(std::move(first))), QString());
        QCOMPARE(failureText(QCoro::waitFor(std::move(second))), QString());
        QCOMPARE(failureText(QCoro::waitFor(std::move(third))), QString());
        QCOMPARE(sequenceBytes(), QByteArray(R"({"pause":5,"bridges":[)"
                                             R"({"ip":"127.0.0.1:2","name":"B"},)"
                                             R"({"ip":"127.0.0.1:1","name":"A"}]})"));
    }

    // Before the sequence is read, and while a run is under way, no run starts.
    void startsOneRunAtATime() {
        QCOMPARE(_host->start(true), nullptr);
        _loadBoth();
        SequenceRun *run = _host->start(false);
        QVERIFY(run);
        QCOMPARE(_host->run(), run);
        QVERIFY(_host->isRunning());
        QCOMPARE(_host->start(true), nullptr);
        // Off in reverse: A first, then C.
        QCOMPARE(run->steps().size(), 2);
        QCOMPARE(run->steps().at(0).device->name, QStringLiteral("A"));
        run->stop();
        QVERIFY(!_host->isRunning());
        QVERIFY(_host->start(true));
        _host->run()->stop();
    }
};

QTEST_GUILESS_MAIN(TestSequenceHost)
#include "tst_sequence_host.moc"
