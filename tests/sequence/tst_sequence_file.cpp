// The power sequence's file: its exact bytes, what reading makes of any content, how
// its entries find the saved bridges, and how it is replaced.

#include "result_text.h"
#include "sequence/power_sequence.h"
#include "sequence/sequence_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using Content = SequenceFile::Content;

// Lets a whole Content be a column of test data and be fetched back by QFETCH.
Q_DECLARE_METATYPE(Content)

namespace {

// A saved bridge as the registry would hand it out. The tests vary address, name and nickname; the
// remaining values are fixed, as no expectation here depends on them.
SavedDevicePtr device(const QString &ip, const QString &name, const QString &nick = {}) {
    return std::make_shared<SavedDevice>(SavedDevice{ip, name, nick, QStringLiteral("2.1.0"), {}});
}

// A file that cannot be opened gives the same empty bytes as an empty file, so comparisons with it
// need expected bytes that are not empty.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Encoding and decoding are checked on bytes alone and again through save and load on a real file
// in a fresh folder for every test, so a difference between the two ways would show.
class TestSequenceFile : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;

private slots:
    void init() {
        _appData = std::make_unique<TempAppData>();
        QVERIFY(_appData->isValid());
    }
    void cleanup() { _appData.reset(); }

    // The order of the members, the absence of spaces and the form of the numbers are all part of
    // what is fixed here. Content without any settings already has a pause of 3 seconds.
    void exactBytes_data() {
        QTest::addColumn<Content>("content");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing yet") << Content{} << QByteArray(R"({"pause":3,"bridges":[]})");
        QTest::newRow("one bridge")
            << Content{3s, {{"192.168.0.23", "B1"}}}
            << QByteArray(R"({"pause":3,"bridges":[{"ip":"192.168.0.23","name":"B1"}]})");
        QTest::newRow("order and a bridge without a name")
            << Content{0ms, {{"10.0.0.9", "amp"}, {"10.0.0.5", ""}}}
            << QByteArray(R"({"pause":0,"bridges":[{"ip":"10.0.0.9","name":"amp"},)"
                          R"({"ip":"10.0.0.5","name":""}]})");
        // The pause is held in milliseconds and written in seconds: 250 ms becomes 0.25, while
        // whole seconds carry no decimal point.
        QTest::newRow("a quarter second")
            << Content{250ms, {}} << QByteArray(R"({"pause":0.25,"bridges":[]})");
        QTest::newRow("one and a half")
            << Content{1500ms, {}} << QByteArray(R"({"pause":1.5,"bridges":[]})");
        QTest::newRow("the longest")
            << Content{60s, {}} << QByteArray(R"({"pause":60,"bridges":[]})");
        // The limit is applied while encoding, so content holding 61 s cannot put more than 60
        // into the file.
        QTest::newRow("longer than the longest is the longest")
            << Content{61s, {}} << QByteArray(R"({"pause":60,"bridges":[]})");
        QTest::newRow("Korean as UTF-8, quotes, backslash and a tab escaped")
            << Content{3s, {{"127.0.0.1:8080", QStringLiteral("앰프 \"A\"\\\t")}}}
            << (QByteArray("{\"pause\":3,\"bridges\":[{\"ip\":\"127.0.0.1:8080\",\"name\":\"") +
                QStringLiteral("앰프").toUtf8() + QByteArray(" \\\"A\\\"\\\\\\t\"}]}"));
    }
    void exactBytes() {
        QFETCH(Content, content);
        QFETCH(QByteArray, bytes);
        QCOMPARE(SequenceFile::encode(content), bytes);
        // Written as encoded, and read back as it was (within the pause's bounds).
        QCOMPARE(failureText(QCoro::waitFor(SequenceFile::save(content))), QString());
        QCOMPARE(fileBytes(SequenceFile::location()), bytes);
        // What comes back has the limited pause, so the 61 s row must be compared with 60 s and
        // not with the content it started from.
        Content bounded = content;
        bounded.pause = SequenceFile::boundedPause(content.pause);
        QCOMPARE(QCoro::waitFor(SequenceFile::load()), bounded);
    }

    void besideTheRegistry() {
        QCOMPARE(
            QFileInfo(SequenceFile::location()).absoluteFilePath(),
            QFileInfo(_appData->storeDir() + QStringLiteral("/sequence.json")).absoluteFilePath());
    }

    void reading_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Content>("content");
        const QList<SequenceEntry> ab{{"a", "b"}};
        QTest::newRow("empty object") << QByteArray("{}") << Content{};
        // Members the reader does not know are ignored, and the ones beside them still count.
        QTest::newRow("unknown members")
            << QByteArray(R"({"pause":5,"step":9,"bridges":[{"ip":"a","name":"b","nick":"x"}]})")
            << Content{5s, ab};
        QTest::newRow("missing name")
            << QByteArray(R"({"bridges":[{"ip":"a"}]})") << Content{3s, {{"a", ""}}};
        // Half an entry is kept with the other half empty, since either the address or the name
        // may be enough to find its bridge. The pause, absent here, falls back to 3 seconds.
        QTest::newRow("missing ip")
            << QByteArray(R"({"bridges":[{"name":"b"}]})") << Content{3s, {{"", "b"}}};
        // Text is not taken for a number: the result is the default of 3 seconds, not 5. Numbers
        // outside the range are treated differently in the next rows, moved to the nearest limit:
        // 600 becomes 60 and -2 becomes 0.
        QTest::newRow("pause as text") << QByteArray(R"({"pause":"5","bridges":[]})") << Content{};
        QTest::newRow("pause too long") << QByteArray(R"({"pause":600})") << Content{60s, {}};
        QTest::newRow("pause below zero") << QByteArray(R"({"pause":-2})") << Content{0ms, {}};
        QTest::newRow("fraction") << QByteArray(R"({"pause":0.2})") << Content{200ms, {}};
        // Elements of the wrong kind are left out one by one, without costing the valid entry
        // after them.
        QTest::newRow("an element that is no object")
            << QByteArray(R"({"bridges":[1,"x",{"ip":"a","name":"b"}]})") << Content{3s, ab};
        QTest::newRow("bridges not a list") << QByteArray(R"({"bridges":{"ip":"a"}})") << Content{};
        QTest::newRow("a list at the top") << QByteArray(R"([{"ip":"a","name":"b"}])") << Content{};
        // Broken content gives the defaults and no error, just like an empty file.
        QTest::newRow("not JSON") << QByteArray("{\"pause\":") << Content{};
        QTest::newRow("empty file") << QByteArray() << Content{};
    }
    void reading() {
        QFETCH(QByteArray, bytes);
        QFETCH(Content, content);
        QCOMPARE(SequenceFile::decode(bytes), content);
        // The registry is written first, into the folder that the sequence file shares with it.
        QVERIFY(_appData->writeStore("[]"));
        QFile file(SequenceFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(QCoro::waitFor(SequenceFile::load()), content);
    }

    void noFileIsTheDefaults() {
        QVERIFY(!QFileInfo::exists(SequenceFile::location()));
        // Loading cannot be told apart from reading an empty object: both give a pause of 3
        // seconds and no bridges.
        QCOMPARE(QCoro::waitFor(SequenceFile::load()), Content{});
    }

    // The registry's rules: exact address and name, then the name alone (the bridge
    // moved), then the address where one name is empty; a nickname plays no part. An
    // entry that matches no saved bridge is kept, as missing.
    void matchingSavedBridges_data() {
        QTest::addColumn<QList<SequenceEntry>>("entries");
        QTest::addColumn<QList<int>>("expected"); // indexes into the saved bridges
        QTest::newRow("address and name")
            << QList<SequenceEntry>{{"10.0.0.1", "A"}, {"10.0.0.2", "B"}} << QList<int>{0, 1};
        QTest::newRow("the file's order")
            << QList<SequenceEntry>{{"10.0.0.4", "D"}, {"10.0.0.1", "A"}} << QList<int>{3, 0};
        // No saved bridge has this address, so the name decides and finds "B" at index 1, even
        // though that bridge also has the nickname "Amp".
        QTest::newRow("moved to another address")
            << QList<SequenceEntry>{{"10.9.9.9", "B"}} << QList<int>{1};
        // The saved bridge at this address has an empty name, which contradicts nothing, so the
        // address is enough and index 2 is found.
        QTest::newRow("a bridge that has no name yet")
            << QList<SequenceEntry>{{"10.0.0.3", "C"}} << QList<int>{2};
        QTest::newRow("an entry without a name")
            << QList<SequenceEntry>{{"10.0.0.4", ""}} << QList<int>{3};
        QTest::newRow("removed from the registry")
            << QList<SequenceEntry>{{"10.0.0.1", "A"}, {"10.0.0.9", "Z"}} << QList<int>{0};
        // The address is known but belongs to "A". Two different names that are both filled in
        // rule the match out, so "Y" finds nothing.
        QTest::newRow("another bridge at a known address")
            << QList<SequenceEntry>{{"10.0.0.1", "Y"}} << QList<int>{};
        // By its name the second entry leads to index 0 as well, but that bridge is taken, so it
        // appears once and would not be switched twice in a row.
        QTest::newRow("twice the same bridge")
            << QList<SequenceEntry>{{"10.0.0.1", "A"}, {"10.0.0.7", "A"}} << QList<int>{0};
    }
    void matchingSavedBridges() {
        QFETCH(QList<SequenceEntry>, entries);
        QFETCH(QList<int>, expected);
        const QList<SavedDevicePtr> saved{device("10.0.0.1", "A"), device("10.0.0.2", "B", "Amp"),
                                          device("10.0.0.3", ""), device("10.0.0.4", "D")};
        const PowerSequence sequence = PowerSequence::resolve(Content{2s, entries}, saved);
        QList<int> found;
        // indexOf compares the shared pointers, so the sequence has to hand on the very objects it
        // was given; an equal copy would give -1.
        for (const SavedDevicePtr &d : sequence.bridges)
            found.append(int(saved.indexOf(d)));
        QCOMPARE(found, expected);
        QCOMPARE(sequence.pause, 2s);
        // Every entry stays, in its place: a matched one names its saved bridge as that is
        // saved now, one that matches none (or a bridge already taken) as the file did.
        QCOMPARE(sequence.entries.size(), entries.size());
        QList<SequenceEntry> written;
        QList<int> matched;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const SavedDevicePtr d = sequence.entries.at(i).device;
            QCOMPARE(sequence.entries.at(i).ref, entries.at(i));
            written.append(d ? SequenceEntry{d->ip, d->name} : entries.at(i));
            if (d)
                matched.append(int(saved.indexOf(d)));
        }
        QCOMPARE(matched, expected);
        QCOMPARE(sequence.content().bridges, written);
    }

#ifdef Q_OS_UNIX
    // A save replaces the file in one step: a reader holding the old file keeps reading
    // it whole (here, a second name for it), and the new one is the owner's alone.
    void replacedWholeAndOwnerOnly() {
        QCOMPARE(failureText(QCoro::waitFor(SequenceFile::save(Content{3s, {{"10.0.0.1", "A"}}}))),
                 QString());
        const QString path = SequenceFile::location();
        const QByteArray before = fileBytes(path);
        const QString second = path + QStringLiteral(".reader");
        // A hard link keeps the first file's data reachable under a second name. Had the save
        // written into the existing file, the new bytes would show up under both names.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()),
                 0);
        struct stat old {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &old), 0);

        const Content next{1s, {{"10.0.0.2", "B"}, {"10.0.0.1", "A"}}};
        QCOMPARE(failureText(QCoro::waitFor(SequenceFile::save(next))), QString());
        QCOMPARE(fileBytes(second), before);
        QCOMPARE(fileBytes(path), SequenceFile::encode(next));
        struct stat now {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &now), 0);
        // The link keeps the old inode in use, so its number cannot be given to the new file, and
        // a different number proves that another file took the place.
        QVERIFY(now.st_ino != old.st_ino);
        QCOMPARE(now.st_mode & 0777, mode_t(0600));
        // Nothing of the write is left beside it.
        const QStringList left = QDir(_appData->storeDir()).entryList(QDir::Files);
        // The list comes sorted by name, so it can be compared as a whole; a temporary file left
        // with an ordinary name would make it longer.
        QCOMPARE(left, (QStringList{"sequence.json", "sequence.json.reader"}));
    }
#endif
};

// No widgets are needed, but an application object is, because QCoro::waitFor runs an event loop
// until the task is done.
QTEST_GUILESS_MAIN(TestSequenceFile)
#include "tst_sequence_file.moc"
