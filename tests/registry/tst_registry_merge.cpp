// Two writers on one registry file, in one process: a second DeviceStore stands
// for qx7dctl or another window. Every change must land on the file as it is when
// written, and every holder must keep its device objects.
#include "device_list_text.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "registry_actions.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

// Changes when the file is replaced, even by the same bytes.
QByteArray fileIdentity(const QString &path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    // A missing file gives an empty identity. After the "delete" action the identity is therefore
    // empty, and any file saved later compares as different from it.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The inode is unique only within one device, so both numbers go in. stat() follows links, so
    // for a linked path this identifies the target, not the link.
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
#else
    // The volume and the file's index on it, Windows' inode.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null. The zero access mask
    // above asks for metadata only, and the full sharing flags let other handles read, write,
    // rename or delete meanwhile.
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    // Closed before the result is tested, so that the early return below does not leak the handle.
    CloseHandle(file);
    if (!known)
        return {};
    // The index comes in two 32-bit halves. The high half is widened to 64 bits before the shift,
    // because shifting a 32-bit value by 32 is undefined.
    return QByteArray::number(quint64(info.dwVolumeSerialNumber)) + ':' +
           QByteArray::number((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
#endif
}

// Reads the registry through a fresh DeviceStore, so the text shows what is on disk and owes
// nothing to the list in the memory of the store under test.
QString reloaded() {
    DeviceStore store;
    // waitFor() runs a local event loop until the coroutine ends, so a plain test function can use
    // the asynchronous calls. Signals and timers of other live objects are delivered meanwhile.
    QCoro::waitFor(store.load());
    return devicesToText(store.devices());
}

// The device objects of a store by name, or by address for unnamed ones.
QHash<QString, SavedDevicePtr> heldBy(const DeviceStore &store) {
    // A second device with the same key replaces the first, so of several unnamed devices at one
    // address the hash keeps the last in list order.
    QHash<QString, SavedDevicePtr> held;
    for (const SavedDevicePtr &d : store.devices())
        held.insert(d->name.isEmpty() ? d->ip : d->name, d);
    return held;
}

// Uses the same name-or-address rule as heldBy(), but keeps order and duplicates, so the joined
// text can be compared with the "gone" column.
QStringList namesOf(const QList<SavedDevicePtr> &devices) {
    QStringList names;
    for (const SavedDevicePtr &d : devices)
        names.append(d->name.isEmpty() ? d->ip : d->name);
    return names;
}

// Records what a store tells its holders.
struct Heard {
    // The tests attach after load(), so the counters start at zero for what follows. The lambdas
    // capture this and the connections have no context object, so a Heard must stay where it is
    // for as long as the store can emit.
    int changed = 0;
    int failed = 0;
    QList<SavedDevicePtr> removed;
    void attach(DeviceStore &store) {
        QObject::connect(&store, &DeviceStore::changed, [this] { ++changed; });
        QObject::connect(&store, &DeviceStore::saveFailed, [this] { ++failed; });
        QObject::connect(&store, &DeviceStore::removedElsewhere,
                         [this](SavedDevicePtr d) { removed.append(d); });
    }
};

} // namespace

// Qt Test runs each private slot as a test, and calls a slot ending in _data first to supply the
// rows for the slot of the same name. Each test makes its own TempAppData and writes its starting
// file before any store loads.
class TestRegistryMerge : public QObject {
    Q_OBJECT

private slots:
    void changeLandsOnTheFileAsItIs_data();
    void changeLandsOnTheFileAsItIs();
    void reloadKeepsIdentity_data();
    void reloadKeepsIdentity();
    void reloadOfAnUnchangedFileIsQuiet();
    void pendingChangesAreVisibleAtOnce();
    void failedSaveIsKeptAndRetried_data();
    void failedSaveIsKeptAndRetried();
    void watchTakesInOtherWritersOnly();
    void storeGoneWhileWaitingForTheLock();
};

void TestRegistryMerge::changeLandsOnTheFileAsItIs_data() {
    QTest::addColumn<QString>("start"); // the file both writers loaded
    QTest::addColumn<QString>("other"); // what the other writer did then
    QTest::addColumn<QString>("mine");  // what this store does afterwards
    QTest::addColumn<QString>("after"); // the file and this store's list at the end
    // False needs a change that has lost its target: with B already gone from the file, storing a
    // key for B leaves nothing to write.
    QTest::addColumn<bool>("written");  // whether this store's change replaced the file
    QTest::addColumn<QString>("gone");  // devices this store hears were removed elsewhere

    const QString ab = "10.0.0.1|A;10.0.0.2|B";
    // The file holds A, B and C when the key is stored. Writing this store's own list of A and B
    // would lose C, so the key has to be applied to the file's list.
    QTest::newRow("added elsewhere, key stored here")
        << ab << "add 10.0.0.3 C"
        << "key B 0123456789ab"
        << "10.0.0.1|A;10.0.0.2|B|||0123456789ab;10.0.0.3|C||1" << true << "";
    QTest::newRow("removed elsewhere, other renamed here") << ab << "remove A"
                                                           << "rename B Lab"
                                                           << "10.0.0.2|B|Lab" << true << "A";
    QTest::newRow("each writer renames another device")
        << ab << "rename A x"
        << "rename B y"
        << "10.0.0.1|A|x;10.0.0.2|B|y" << true << "";
    QTest::newRow("both rename one device: the later wins")
        << ab << "rename A x"
        << "rename A y"
        << "10.0.0.1|A|y;10.0.0.2|B" << true << "";
    // The list still changes, because B leaves it and is reported as removed, but the file must
    // keep its identity.
    QTest::newRow("removed elsewhere, key stored here: not brought back")
        << ab << "remove B"
        << "key B 0123456789ab"
        << "10.0.0.1|A" << false << "B";
    QTest::newRow("removed elsewhere, renamed here: not brought back")
        << ab << "remove B"
        << "rename B Lab"
        << "10.0.0.1|A" << false << "B";
    // Removed here too: this store's own removal, not news from elsewhere.
    QTest::newRow("removed in both") << ab << "remove B"
                                     << "remove B"
                                     << "10.0.0.1|A" << true << "";
    QTest::newRow("moved elsewhere, found by name here")
        << ab << "add 10.0.0.9 B"
        << "add 10.0.0.7 B"
        << "10.0.0.1|A;10.0.0.7|B||1" << true << "";
    QTest::newRow("unnamed bridge added elsewhere takes the name given here")
        << "10.0.0.1|A"
        << "add 10.0.0.9"
        << "add 10.0.0.9 N"
        << "10.0.0.1|A;10.0.0.9|N||1" << true << "";
    QTest::newRow("same bridge added by both: once") << "10.0.0.1|A"
                                                     << "add 10.0.0.5 C"
                                                     << "add 10.0.0.5 C"
                                                     << "10.0.0.1|A;10.0.0.5|C||1" << true << "";
    // The counterpart of the row before: a shared address does not join two entries whose names
    // differ.
    QTest::newRow("two bridges at one address: both")
        << "10.0.0.1|A"
        << "add 10.0.0.5 C"
        << "add 10.0.0.5 D"
        << "10.0.0.1|A;10.0.0.5|C||1;10.0.0.5|D||1" << true << "";
    // A missing file is not read as "everything was removed": the store's own list is the base, so
    // A survives and no removal is reported.
    QTest::newRow("file deleted elsewhere: nothing dropped")
        << ab << "delete"
        << "rename B Lab"
        << "10.0.0.1|A;10.0.0.2|B|Lab" << true << "";
    QTest::newRow("file spoilt elsewhere: kept aside, nothing dropped")
        << ab << "spoil"
        << "rename B Lab"
        << "10.0.0.1|A;10.0.0.2|B|Lab" << true << "";
}

// Both stores start from the same file, the other writer acts first, and then this store acts on
// its outdated list. The result is checked in memory, on disk, in the signals and in the identity
// of the device objects.
void TestRegistryMerge::changeLandsOnTheFileAsItIs() {
    QFETCH(QString, start);
    QFETCH(QString, other);
    QFETCH(QString, mine);
    QFETCH(QString, after);
    QFETCH(bool, written);
    QFETCH(QString, gone);
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText(start))));

    DeviceStore store;
    QCoro::waitFor(store.load());
    // Taken before the other writer acts, so the loop further down compares the final list with
    // the objects a holder had from the start.
    const QHash<QString, SavedDevicePtr> held = heldBy(store);
    Heard heard;
    heard.attach(store);

    // JSON cut off inside the second object. The first device is complete in it, yet the expected
    // list still has B, so the store must not settle for the readable part.
    const QByteArray spoilt = R"([{"ip":"10.0.0.1","name":"A"},{"ip":)";
    if (other == u"delete") {
        QVERIFY(QFile::remove(app.storePath()));
    } else if (other == u"spoil") {
        QVERIFY(app.writeStore(spoilt));
    } else {
        DeviceStore elsewhere;
        QCoro::waitFor(elsewhere.load());
        QVERIFY(perform(elsewhere, other));
    }
    // Taken after the other writer is done, so a difference later on can come only from this
    // store's action.
    const QByteArray before = fileIdentity(app.storePath());

    QVERIFY(perform(store, mine, held));

    QCOMPARE(devicesToText(store.devices()), after);
    QCOMPARE(reloaded(), after);
    QCOMPARE(fileIdentity(app.storePath()) != before, written);
    // One signal covers both what was taken in from the file and this store's own change: in the
    // first row C arrives and B gets its key, and the count is still 1.
    QCOMPARE(heard.changed, 1);
    QCOMPARE(heard.failed, 0);
    QVERIFY(!store.hasUnsavedChanges());
    QCOMPARE(namesOf(heard.removed).join(u';'), gone);
    // Every device still listed is the object its holders had.
    for (const SavedDevicePtr &d : store.devices()) {
        // Looks devices up by their present name. A device that was added or named during the
        // test, such as N, has no entry in held and is skipped.
        const QString key = d->name.isEmpty() ? d->ip : d->name;
        if (held.contains(key))
            QVERIFY2(held.value(key) == d, qPrintable(key));
    }
    for (const SavedDevicePtr &d : std::as_const(heard.removed))
        QVERIFY(!store.devices().contains(d));
    if (other == u"spoil") {
        QFile copy(app.storePath() + ".broken");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), spoilt);
    }
}

void TestRegistryMerge::reloadKeepsIdentity_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("next");    // what another process wrote
    QTest::addColumn<QString>("objects"); // per device of next: the index in start of its
                                          // object, or -1 for a new one
    QTest::newRow("nickname changed") << "10.0.0.1|A;10.0.0.2|B"
                                      << "10.0.0.1|A|x;10.0.0.2|B"
                                      << "0,1";
    QTest::newRow("address changed, name kept") << "10.0.0.1|A;10.0.0.2|B"
                                                << "10.0.0.9|A;10.0.0.2|B"
                                                << "0,1";
    // The old object has no name to match, so its address links it to the entry now called A.
    QTest::newRow("unnamed bridge got its name") << "10.0.0.1;10.0.0.2|B"
                                                 << "10.0.0.1|A;10.0.0.2|B"
                                                 << "0,1";
    QTest::newRow("added in the middle") << "10.0.0.1|A;10.0.0.2|B"
                                         << "10.0.0.1|A;10.0.0.3|C;10.0.0.2|B"
                                         << "0,-1,1";
    QTest::newRow("first removed") << "10.0.0.1|A;10.0.0.2|B;10.0.0.3|C"
                                   << "10.0.0.2|B;10.0.0.3|C"
                                   << "1,2";
    QTest::newRow("order changed") << "10.0.0.1|A;10.0.0.2|B"
                                   << "10.0.0.2|B;10.0.0.1|A"
                                   << "1,0";
    // Objects 0 and 1 are both unnamed at 10.0.0.1. The one remaining entry there takes the first
    // of them, object 0, and object 1 is reported as removed.
    QTest::newRow("unnamed ones by address in list order") << "10.0.0.1||x;10.0.0.1||y;10.0.0.2"
                                                           << "10.0.0.2;10.0.0.1||x"
                                                           << "2,0";
    // Address matching is for unnamed devices. Here B gets a new object and the holder of A hears
    // of a removal, although the address is the same.
    QTest::newRow("a name is not matched to another name at the address") << "10.0.0.1|A"
                                                                          << "10.0.0.1|B"
                                                                          << "-1";
    QTest::newRow("all removed") << "10.0.0.1|A;10.0.0.2|B"
                                 << ""
                                 << "";
}

void TestRegistryMerge::reloadKeepsIdentity() {
    QFETCH(QString, start);
    QFETCH(QString, next);
    QFETCH(QString, objects);
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText(start))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    const QList<SavedDevicePtr> before = store.devices();
    Heard heard;
    heard.attach(store);

    // Writes the bytes directly, with no second DeviceStore, so only reload() can bring the new
    // list into this store.
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText(next))));
    QCoro::waitFor(store.reload());

    QCOMPARE(devicesToText(store.devices()), next);
    QCOMPARE(heard.changed, 1);
    // Skipping empty parts matters for the "all removed" row: splitting "" would otherwise give
    // one empty string, and the size check would expect one device.
    const QStringList indices = objects.split(u',', Qt::SkipEmptyParts);
    QCOMPARE(store.devices().size(), indices.size());
    QList<SavedDevicePtr> kept;
    for (qsizetype i = 0; i < indices.size(); ++i) {
        const int from = indices[i].toInt();
        if (from < 0) {
            QVERIFY(!before.contains(store.devices()[i]));
        } else {
            // Compares the pointers, not the contents: the object must be the same one even where
            // its nickname, address or name has changed.
            QVERIFY(store.devices()[i] == before[from]);
            kept.append(before[from]);
        }
    }
    // The others were removed elsewhere, and each is told once.
    QList<SavedDevicePtr> dropped;
    // Built in the order of the starting list, so the comparison also fixes the order of the
    // signals. When all are removed, A must be reported before B.
    for (const SavedDevicePtr &d : before) {
        if (!kept.contains(d))
            dropped.append(d);
    }
    QCOMPARE(heard.removed, dropped);
}

void TestRegistryMerge::reloadOfAnUnchangedFileIsQuiet() {
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    Heard heard;
    heard.attach(store);
    QCoro::waitFor(store.reload());
    QCOMPARE(heard.changed, 0);
    // Its own save is no news either.
    QCoro::waitFor(store.rename(store.devices().at(0), "Lab"));
    QCoro::waitFor(store.reload());
    QCOMPARE(heard.changed, 1);
    // Another writer's is.
    DeviceStore elsewhere;
    // Loads after the rename was saved, so its own write carries the nickname Lab along and the
    // final text shows both changes.
    QCoro::waitFor(elsewhere.load());
    QVERIFY(perform(elsewhere, "add 10.0.0.2 B"));
    QCoro::waitFor(store.reload());
    QCOMPARE(heard.changed, 2);
    QCOMPARE(devicesToText(store.devices()), "10.0.0.1|A|Lab;10.0.0.2|B||1");
}

// While a change waits for another process's lock, readers already see it, and
// everything asked meanwhile is written together when the lock comes free.
void TestRegistryMerge::pendingChangesAreVisibleAtOnce() {
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A;10.0.0.2|B"))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    // Kept as objects, because positions shift once A is removed: B moves from index 1 to index 0.
    const SavedDevicePtr a = store.devices().at(0);
    const SavedDevicePtr b = store.devices().at(1);

    // A lock file naming this live process, as if another thread of work held it.
    QLockFile other(app.storePath() + ".lock");
    // A timeout of zero fails at once instead of waiting. QLockFile also keeps out a second lock
    // object in the same process, so the store has to wait although it runs in this very test.
    QVERIFY(other.tryLock(0));

    // QCoro tasks start running when called and return at their first suspension. No event loop
    // runs before the next check, so the changes must be in the list by then.
    auto add = store.addOrUpdate("10.0.0.3", "C", "1");
    auto key = store.setKey(b, "0123456789ab");
    auto gone = store.remove(a);
    QCOMPARE(devicesToText(store.devices()), "10.0.0.2|B|||0123456789ab;10.0.0.3|C||1");
    // The file is still the old one. This also needs load() to read without taking the lock, which
    // is held until further down.
    QCOMPARE(reloaded(), "10.0.0.1|A;10.0.0.2|B");

    // Meanwhile another writer got in first: its device must survive.
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A;10.0.0.2|B;10.0.0.4|D"))));
    // Must come before the waits below, since the three tasks cannot finish while this lock is
    // held.
    other.unlock();
    const SavedDevicePtr c = QCoro::waitFor(std::move(add));
    QCoro::waitFor(std::move(key));
    QCoro::waitFor(std::move(gone));

    // The changes are replayed on the file's A, B, D: A goes, B gets its key, and C is appended
    // behind D. C was at index 1 in the pending list and ends at index 2.
    const QString expected = "10.0.0.2|B|||0123456789ab;10.0.0.4|D;10.0.0.3|C||1";
    QCOMPARE(reloaded(), expected);
    QCOMPARE(devicesToText(store.devices()), expected);
    QVERIFY(store.devices().at(0) == b);
    QVERIFY(store.devices().at(2) == c);
}

namespace {

// Ways to make a save fail. The first switch in the test sets the fault up and the second one
// takes it away, so a new value needs a case in both.
enum class Fault { NoFolder, NoNameForCopy, LinkToForeignFile, DanglingLink };

} // namespace

void TestRegistryMerge::failedSaveIsKeptAndRetried_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("folder cannot be made") << int(Fault::NoFolder);
    QTest::newRow("no free name for the copy of a spoilt file") << int(Fault::NoNameForCopy);
#ifdef Q_OS_UNIX
    // These rows need real symbolic links. On Windows QFile::link() makes a shortcut file instead.
    QTest::newRow("link to a file that is not a registry") << int(Fault::LinkToForeignFile);
    QTest::newRow("dangling link") << int(Fault::DanglingLink);
#endif
}

void TestRegistryMerge::failedSaveIsKeptAndRetried() {
    QFETCH(int, fault);
    TempAppData app;
    const QByteArray start = StoreFile::encode(devicesFromText("10.0.0.1|A"));
    QVERIFY(app.writeStore(start));
    DeviceStore store;
    QCoro::waitFor(store.load());
    const SavedDevicePtr a = store.devices().at(0);
    Heard heard;
    heard.attach(store);

    const QString foreign = app.path() + "/notes.txt";
    const QByteArray notes = "not a registry\n";
    const QByteArray spoilt = "[{\"ip\":";
    QString kept; // the file that must stay as it is while the fault lasts
    // Stays null when the kept file must not exist at all, as with the dangling link. A null array
    // is told apart from an empty one further down.
    QByteArray keptBytes;
    switch (Fault(fault)) {
    case Fault::NoFolder: {
        // APPDATA is pointed at a regular file, and no folder can be created beneath a file. The
        // registry written earlier must stay untouched.
        QFile blocker(app.path() + "/not-a-folder");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv("APPDATA", QFile::encodeName(blocker.fileName()));
        kept = app.storePath();
        keptBytes = start;
        break;
    }
    case Fault::NoNameForCopy:
        QVERIFY(app.writeStore(spoilt));
        for (int n = 0; n < 10000; ++n) {
            // Takes ".broken" for n = 0 and ".broken.1" to ".broken.9999" for the rest, which
            // leaves no name for the copy. Without a copy the spoilt file must not be overwritten.
            QFile taken(app.storePath() + ".broken" + (n ? "." + QString::number(n) : QString()));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        kept = app.storePath();
        keptBytes = spoilt;
        break;
    case Fault::LinkToForeignFile: {
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(notes);
        file.close();
        // QFile::link() does not replace an existing file, so the registry has to go before the
        // link can take its path.
        QVERIFY(QFile::remove(app.storePath()));
        QVERIFY(QFile::link(foreign, app.storePath()));
        kept = foreign;
        keptBytes = notes;
        break;
    }
    case Fault::DanglingLink:
        QVERIFY(QFile::remove(app.storePath()));
        QVERIFY(QFile::link(foreign, app.storePath()));
        kept = foreign;
        break;
    }

    // The task completes and returns the device even though the save fails. The failure shows in
    // the signal, in lastSave() and in hasUnsavedChanges(), while the list keeps the new device.
    const SavedDevicePtr c = QCoro::waitFor(store.addOrUpdate("10.0.0.3", "C", "1"));
    QCOMPARE(heard.failed, 1);
    QCOMPARE(heard.changed, 1);
    QVERIFY(store.hasUnsavedChanges());
    QVERIFY(!store.lastSave());
    QCOMPARE(devicesToText(store.devices()), "10.0.0.1|A;10.0.0.3|C||1");
    QFile keptFile(kept);
    if (keptBytes.isNull()) {
        QVERIFY(!keptFile.exists());
    } else {
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), keptBytes);
        keptFile.close();
    }

    // The fault goes away; the next change writes the earlier one too.
    switch (Fault(fault)) {
    case Fault::NoFolder:
        qputenv("APPDATA", QFile::encodeName(app.path()));
        break;
    case Fault::NoNameForCopy:
        // Frees one name in the middle of the range. All the others are still taken, so the search
        // has to get as far as 5000 to succeed.
        QVERIFY(QFile::remove(app.storePath() + ".broken.5000"));
        break;
    case Fault::LinkToForeignFile:
    case Fault::DanglingLink: {
        QFile file(foreign);
        // Opening for writing empties the foreign file or creates the missing target, so the link
        // now leads to a valid registry with A. The file is closed at the end of this block,
        // before the next save.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(start);
        break;
    }
    }
    // Only the rename is asked for here, yet C has to reach the file as well: the failed change
    // stays pending and goes out with this one. The failure count must remain 1.
    QCoro::waitFor(store.rename(a, "Lab"));
    QCOMPARE(heard.failed, 1);
    QVERIFY(!store.hasUnsavedChanges());
    QVERIFY(store.lastSave().ok());
    QCOMPARE(reloaded(), "10.0.0.1|A|Lab;10.0.0.3|C||1");
    QVERIFY(store.devices().at(1) == c);
    if (Fault(fault) == Fault::LinkToForeignFile || Fault(fault) == Fault::DanglingLink) {
        // Written through the link, which stays a link.
        QVERIFY(QFileInfo(app.storePath()).isSymLink());
        QCOMPARE(reloaded(), "10.0.0.1|A|Lab;10.0.0.3|C||1");
        QFile target(foreign);
        QVERIFY(target.open(QIODevice::ReadOnly));
        // The link's target and the registry path must give the same bytes, so the save went into
        // the target.
        QCOMPARE(target.readAll(), app.storeBytes());
    }
    if (Fault(fault) == Fault::NoNameForCopy) {
        QFile copy(app.storePath() + ".broken.5000");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), spoilt);
    }
}

// A watching store reloads when another writer changed the file, and keeps quiet
// about its own saves.
void TestRegistryMerge::watchTakesInOtherWritersOnly() {
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    // Started after load(), and the wait further down runs the event loop for 900 ms, long enough
    // for a late reaction to the store's own save to show up as a second signal.
    store.watch();
    Heard heard;
    heard.attach(store);

    QCoro::waitFor(store.rename(store.devices().at(0), "Lab"));
    QCOMPARE(heard.changed, 1);
    QTest::qWait(3 * 200 + 300); // several settle times of the watch
    QCOMPARE(heard.changed, 1);

    const QStringList actions{"add 10.0.0.2 B", "rename B x", "remove A"};
    for (const QString &action : actions) {
        // A new store for each action, so each one builds on the file the previous action left: B
        // is added, then given a nickname, then A is removed.
        DeviceStore elsewhere;
        QCoro::waitFor(elsewhere.load());
        QVERIFY(perform(elsewhere, action));
        const int before = heard.changed;
        // Runs the event loop until the watch has reloaded, for at most two seconds. Nothing here
        // calls reload(), so the signal has to come from the watch.
        QTRY_COMPARE_WITH_TIMEOUT(heard.changed, before + 1, 2000);
        QCOMPARE(devicesToText(store.devices()), devicesToText(elsewhere.devices()));
    }
    // Of the three actions only "remove A" takes a device away; adding and renaming must not
    // report one.
    QCOMPARE(heard.removed.size(), 1);
}

// The store goes away while a change waits for another process's lock: the wait
// ends without touching it (run under AddressSanitizer to see it).
void TestRegistryMerge::storeGoneWhileWaitingForTheLock() {
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    // Held by pointer so that the store can be destroyed in the middle of the test, while its
    // tasks are still alive.
    auto store = std::make_unique<DeviceStore>();
    QCoro::waitFor(store->load());
    QLockFile other(app.storePath() + ".lock");
    QVERIFY(other.tryLock(0));

    // An add, a rename and a reload are all left unfinished, so each kind of call has to cope with
    // the store's end.
    auto add = store->addOrUpdate("10.0.0.2", "B", "1");
    auto rename = store->rename(store->devices().at(0), "Lab");
    auto reload = store->reload();
    QTest::qWait(50);
    // The store must go before the lock is released. In the other order the waiting changes could
    // still be written, and the last check would fail.
    store.reset();
    other.unlock();
    // The tasks must still finish, or these waits would hang. The add even hands back its device,
    // which lives on without the store.
    const SavedDevicePtr added = QCoro::waitFor(std::move(add));
    QCoro::waitFor(std::move(rename));
    QCoro::waitFor(std::move(reload));
    QCOMPARE(added->name, QString("B"));
    QCOMPARE(reloaded(), "10.0.0.1|A"); // nothing was written for a store that is gone
}

// Supplies main() with a QCoreApplication and no GUI, which is enough for the event loops used by
// waitFor() and qWait().
QTEST_GUILESS_MAIN(TestRegistryMerge)
#include "tst_registry_merge.moc"
