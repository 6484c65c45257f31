// The application's power sequence against a real registry file: it follows the saved
// bridges (removed, moved, renamed, removed by another program) and writes its own file.

#include "device_store.h"
#include "sequence_file.h"
#include "sequence_host.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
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
        QFile file(SequenceFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sequence);
        file.close();
        QCoro::waitFor(_store->load());
        QCOMPARE(_store->devices().size(), 3);
        QCoro::waitFor(_host->load());
        QVERIFY(_host->isLoaded());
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

    // An entry whose bridge is no longer saved is dropped, and the file written without it.
    void anEntryWithoutABridgeIsDroppedFromTheFile() {
        _loadBoth(R"({"pause":2,"bridges":[{"ip":"127.0.0.1:9","name":"Z"},)"
                  R"({"ip":"127.0.0.1:2","name":"B"}]})");
        QCOMPARE(_names(), QStringList{"B"});
        QCOMPARE(sequenceBytes(),
                 QByteArray(R"({"pause":2,"bridges":[{"ip":"127.0.0.1:2","name":"B"}]})"));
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
        QCoro::waitFor(_host->setBridges({b, a, stranger, b, c}));
        QCOMPARE(_names(), (QStringList{"B", "A", "C"}));
        QCoro::waitFor(_host->setPause(90s));
        QCOMPARE(_host->sequence().pause, SequenceFile::maxPause);
        QCOMPARE(_host->saveError(), QString());
        QCOMPARE(sequenceBytes(), QByteArray(R"({"pause":60,"bridges":[)"
                                             R"({"ip":"127.0.0.1:2","name":"B"},)"
                                             R"({"ip":"127.0.0.1:1","name":"A"},)"
                                             R"({"ip":"127.0.0.1:3","name":"C"}]})"));
        QCoro::waitFor(_host->setPause(1500ms));
        QCoro::waitFor(_host->setBridges({}));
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
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(third));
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
