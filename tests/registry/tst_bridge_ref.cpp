// How the files beside the registry name saved bridges: which saved bridge each
// reference of a list takes, by the order of preference and the rule that each bridge
// goes to the first reference that names it.

#include "registry/bridge_ref.h"

#include <QTest>

namespace {

// "10.0.0.1/A": a bridge (or a reference) at 10.0.0.1 named A; "10.0.0.1/" has no name.
BridgeRef refOf(const QString &text) {
    const qsizetype slash = text.indexOf(u'/');
    return {text.left(slash), text.mid(slash + 1)};
}

QList<SavedDevicePtr> savedOf(const QStringList &texts) {
    QList<SavedDevicePtr> saved;
    for (const QString &text : texts) {
        const BridgeRef ref = refOf(text);
        saved.append(std::make_shared<SavedDevice>(
            SavedDevice{ref.ip, ref.name, QStringLiteral("닉"), QStringLiteral("2.1.0"), {}}));
    }
    return saved;
}

QList<BridgeRef> refsOf(const QStringList &texts) {
    QList<BridgeRef> refs;
    for (const QString &text : texts)
        refs.append(refOf(text));
    return refs;
}

} // namespace

class TestBridgeRef : public QObject {
    Q_OBJECT

private slots:
    void matching_data() {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("refs");
        QTest::addColumn<QList<int>>("expected"); // per reference: the saved bridge, or -1

        QTest::newRow("its address and name before its name alone")
            << QStringList{"10.0.0.2/A", "10.0.0.1/A"} << QStringList{"10.0.0.1/A", "10.0.0.9/A"}
            << QList<int>{1, 0};
        QTest::newRow("its name before its address")
            << QStringList{"10.0.0.1/", "10.0.0.2/A"} << QStringList{"10.0.0.1/A", "10.0.0.1/B"}
            << QList<int>{1, 0};
        QTest::newRow("a bridge taken by its name alone is not named again exactly")
            << QStringList{"10.0.0.1/A"} << QStringList{"10.0.0.9/A", "10.0.0.1/A"}
            << QList<int>{0, -1};
        QTest::newRow("its exact bridge taken: another of its name")
            << QStringList{"10.0.0.1/A", "10.0.0.2/A"} << QStringList{"10.0.0.3/A", "10.0.0.1/A"}
            << QList<int>{0, 1};
        QTest::newRow("the same reference thrice")
            << QStringList{"10.0.0.1/A", "10.0.0.2/A"}
            << QStringList{"10.0.0.1/A", "10.0.0.1/A", "10.0.0.1/A"} << QList<int>{0, 1, -1};
        QTest::newRow("bridges of one name in the list's order")
            << QStringList{"10.0.0.1/A", "10.0.0.2/B", "10.0.0.3/A", "10.0.0.4/A"}
            << QStringList{"10.0.0.9/A", "10.0.0.8/A", "10.0.0.7/A", "10.0.0.6/A"}
            << QList<int>{0, 2, 3, -1};
        QTest::newRow("no name: the one without a name at its address first")
            << QStringList{"10.0.0.1/B", "10.0.0.1/"} << QStringList{"10.0.0.1/", "10.0.0.1/"}
            << QList<int>{1, 0};
        QTest::newRow("no name: any at its address, in the list's order")
            << QStringList{"10.0.0.1/B", "10.0.0.2/D", "10.0.0.1/C"}
            << QStringList{"10.0.0.1/", "10.0.0.1/", "10.0.0.1/"} << QList<int>{0, 2, -1};
        QTest::newRow("a name never takes another name's bridge at its address")
            << QStringList{"10.0.0.1/B"} << QStringList{"10.0.0.1/A"} << QList<int>{-1};
        QTest::newRow("a bridge without a name taken by a named reference first")
            << QStringList{"10.0.0.1/"} << QStringList{"10.0.0.1/A", "10.0.0.1/"}
            << QList<int>{0, -1};
        QTest::newRow("the same address and name saved twice")
            << QStringList{"10.0.0.1/A", "10.0.0.1/A"} << QStringList{"10.0.0.1/A", "10.0.0.1/A"}
            << QList<int>{0, 1};
        QTest::newRow("a reference without an address, by its name")
            << QStringList{"10.0.0.1/A"} << QStringList{"/A", "/A"} << QList<int>{0, -1};
        QTest::newRow("nothing saved")
            << QStringList{} << QStringList{"10.0.0.1/A"} << QList<int>{-1};
    }
    void matching() {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, refs);
        QFETCH(QList<int>, expected);
        const QList<SavedDevicePtr> devices = savedOf(saved);
        const QList<BridgeRef> named = refsOf(refs);

        QList<int> found;
        for (const SavedDevicePtr &d : matchBridges(named, devices))
            found.append(int(devices.indexOf(d)));
        QCOMPARE(found, expected);

        // One at a time through the lookup, as a file of many entries is matched.
        BridgeLookup lookup(devices);
        found.clear();
        for (const BridgeRef &ref : named)
            found.append(int(lookup.take(ref)));
        QCOMPARE(found, expected);

        // The first reference has nothing taken before it: alone it names the same.
        QCOMPARE(int(devices.indexOf(matchBridges({named.first()}, devices).value(0))),
                 expected.first());
        QCOMPARE(int(BridgeLookup(devices).find(named.first())), expected.first());
    }

    // Nothing is taken by finding: a lookup answers each reference on its own, as a file
    // whose entries may each name the same bridge is read.
    void findingTakesNothing() {
        const QList<SavedDevicePtr> devices = savedOf({"10.0.0.1/A", "10.0.0.2/A"});
        const BridgeLookup lookup(devices);
        QCOMPARE(lookup.find(refOf("10.0.0.2/A")), 1);
        QCOMPARE(lookup.find(refOf("10.0.0.2/A")), 1);
        QCOMPARE(lookup.find(refOf("10.0.0.9/A")), 0);
        QCOMPARE(lookup.find(refOf("10.0.0.9/B")), -1);
    }

    // A copy goes on from what was taken when it was made: what the other takes later
    // is not taken for it (the files beside the registry are each matched with their
    // own copy).
    void aCopyTakesOnItsOwn() {
        const QList<SavedDevicePtr> devices = savedOf({"10.0.0.1/A", "10.0.0.2/A"});
        BridgeLookup first(devices);
        const BridgeLookup copy = first;
        QCOMPARE(first.take(refOf("10.0.0.1/A")), 0);
        QCOMPARE(first.take(refOf("10.0.0.1/A")), 1);
        QCOMPARE(first.find(refOf("10.0.0.1/A")), -1);
        QCOMPARE(copy.find(refOf("10.0.0.1/A")), 0);
        QCOMPARE(copy.find(refOf("10.0.0.9/A")), 0);
    }
};

QTEST_GUILESS_MAIN(TestBridgeRef)
#include "tst_bridge_ref.moc"
