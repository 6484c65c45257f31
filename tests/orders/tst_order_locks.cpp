// What a bridge's locks make of an order, for every sender alike: refused, passed on
// purpose, or sent with the locked channels carried over.

#include "orders/order_locks.h"

#include <QTest>

// Rows of orders, locks and known status are judged by OrderLocks, and the outcome is compared
// with what each row expects. The two helpers build the options and the status that the rows
// describe only as plain values. For each row, needStatus() is asked before judge(), so a row pins
// down both whether a status is wanted and what happens with or without one. A second, smaller
// test varies the power state instead of the locks. No bridge, link or log is involved, so the
// rows share no state.
Q_DECLARE_METATYPE(Order)
using Refusal = OperationOutcome::Refusal;

namespace {

// judge() is not told which bridge it judges, so one fixed identity serves every row. Bit 0 of
// lockedChannels is channel 1: 0x04 locks channel 3.
BridgeOptions options(bool locked, qint64 lockedChannels) {
    BridgeOptions o;
    o.bridge = {"192.168.0.31", "QX7D-0A11"};
    o.locked = locked;
    o.lockedChannels = lockedChannels;
    return o;
}

DeviceStatus status(PowerState power, qint64 use) {
    DeviceStatus s;
    s.powerState = power;
    s.useMask = use;
    // useMask keeps the given channels whatever the power state; only activeMask is cleared for a
    // unit that isPowered() does not count as on.
    s.activeMask = isPowered(power) ? use : 0;
    return s;
}

} // namespace

class TestOrderLocks : public QObject {
    Q_OBJECT

private slots:
    void judge_data() {
        QTest::addColumn<Order>("order");
        QTest::addColumn<bool>("bridgeLocked");
        QTest::addColumn<qint64>("lockedChannels");
        QTest::addColumn<bool>("unreadable");
        // Separate from useNow because a status with no channel in use (true, 0) and no status at
        // all (false, 0) lead to different verdicts.
        QTest::addColumn<bool>("hasStatus");
        QTest::addColumn<qint64>("useNow"); // the unit is on with these channels in use
        QTest::addColumn<bool>("needsStatus");
        QTest::addColumn<int>("refused"); // -1: sent
        // A refused order is expected to keep the mask it was placed with. Power orders carry -1.
        QTest::addColumn<qint64>("sentMask");
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<bool>("forced");
        // Qt Test checks each value against its column's type, hence this int and the qint64 and
        // int casts in the rows.
        const int sent = -1;
        // Without an argument, forced() passes a locked unit and unreadable options; with
        // Order::ChannelLocks it passes channel locks only.
        const Order forced = Order::power(true).forced();
        QTest::newRow("no lock: as ordered")
            << Order::channels(0x05, 0x01) << false << qint64(0) << false << false << qint64(0)
            << false << sent << qint64(0x05) << qint64(0) << false;
        QTest::newRow("locked unit: power on refused")
            << Order::power(true) << true << qint64(0) << false << false << qint64(0) << false
            << int(Refusal::Locked) << qint64(-1) << qint64(0) << false;
        QTest::newRow("locked unit: channels refused")
            << Order::channels(0x05, 0x01) << true << qint64(0) << false << false << qint64(0)
            << false << int(Refusal::Locked) << qint64(0x05) << qint64(0) << false;
        QTest::newRow("locked unit: --force sends it, forced")
            << forced << true << qint64(0) << false << false << qint64(0) << false << sent
            << qint64(-1) << qint64(0) << true;
        // The second argument is the mask shown to the sender. 0x05 to 0x00 changes channels 1 and
        // 3; channel 3 keeps its shown bit, so 0x00 becomes 0x04. A status is wanted, but the
        // shown mask serves when there is none.
        QTest::newRow("locked channel 3 kept on while 1 goes off")
            << Order::channels(0x00, 0x05) << false << qint64(0x04) << false << false << qint64(0)
            << true << sent << qint64(0x04) << qint64(0x04) << false;
        QTest::newRow("locked channel 3 kept off while 1 goes on")
            << Order::channels(0x05, 0x00) << false << qint64(0x04) << false << false << qint64(0)
            << true << sent << qint64(0x01) << qint64(0x04) << false;
        // 0x05 to 0x01 changes only bit 0x04, which is locked. Nothing would be left to send, so
        // the order is refused instead of going out without effect.
        QTest::newRow("an order for a locked channel alone is refused")
            << Order::channels(0x01, 0x05) << false << qint64(0x04) << false << false << qint64(0)
            << true << int(Refusal::ChannelLocked) << qint64(0x01) << qint64(0) << false;
        // The shown mask has channel 3 on, the status has it off. Keeping the shown bit would send
        // 0x05 and switch a locked channel on; the status gives 0x01.
        QTest::newRow("the bridge's mask wins over a stale one shown")
            << Order::channels(0x05, 0x04) << false << qint64(0x04) << false << true << qint64(0x00)
            << true << sent << qint64(0x01) << qint64(0x04) << false;
        // 0x80 with the locked bit 0x01 carried over from the status makes 0x81.
        QTest::newRow("no mask shown: the status gives it")
            << Order::channels(0x80) << false << qint64(0x01) << false << true << qint64(0x01)
            << true << sent << qint64(0x81) << qint64(0x01) << false;
        QTest::newRow("no mask shown, no status: refused")
            << Order::channels(0x80) << false << qint64(0x01) << false << false << qint64(0) << true
            << int(Refusal::MaskUnknown) << qint64(0x80) << qint64(0) << false;
        QTest::newRow("channels forced: the locked bit changes, forced")
            << Order::channels(0x00, 0x05).forced(Order::ChannelLocks) << false << qint64(0x04)
            << false << false << qint64(0) << false << sent << qint64(0x00) << qint64(0) << true;
        // 0x04 to 0x06 changes only bit 0x02, so the permission to pass channel locks was not used
        // and the order is not marked forced.
        QTest::newRow("an untouched locked channel: not forced")
            << Order::channels(0x06, 0x04).forced(Order::ChannelLocks) << false << qint64(0x04)
            << false << false << qint64(0) << false << sent << qint64(0x06) << qint64(0) << false;
        // In use 0x05, locked 0x04: they share 0x04, so switching off would silence a locked
        // channel.
        QTest::newRow("off with a locked channel in use: refused")
            << Order::power(false) << false << qint64(0x04) << false << true << qint64(0x05) << true
            << int(Refusal::ChannelOn) << qint64(-1) << qint64(0) << false;
        QTest::newRow("off with the locked channel not in use: sent")
            << Order::power(false) << false << qint64(0x04) << false << true << qint64(0x01) << true
            << sent << qint64(-1) << qint64(0) << false;
        // No status is asked for, so whether channel 3 is in use stays unknown; the order is
        // marked forced all the same.
        QTest::newRow("off after the person agreed: forced")
            << Order::power(false).forced(Order::ChannelLocks) << false << qint64(0x04) << false
            << false << qint64(0) << false << sent << qint64(-1) << qint64(0) << true;
        QTest::newRow("off, no status: refused")
            << Order::power(false) << false << qint64(0x04) << false << false << qint64(0) << true
            << int(Refusal::MaskUnknown) << qint64(-1) << qint64(0) << false;
        QTest::newRow("on with locked channels: sent")
            << Order::power(true) << false << qint64(0x04) << false << false << qint64(0) << false
            << sent << qint64(-1) << qint64(0) << false;
        // The unit's lock decides first: no status is wanted although channel 3 is locked too.
        QTest::newRow("the agreement to switch off does not pass a locked unit")
            << Order::power(false).forced(Order::ChannelLocks) << true << qint64(0x04) << false
            << false << qint64(0) << false << int(Refusal::Locked) << qint64(-1) << qint64(0)
            << false;
        QTest::newRow("unreadable: refused")
            << Order::power(true) << false << qint64(0) << true << false << qint64(0) << false
            << int(Refusal::Unreadable) << qint64(-1) << qint64(0) << false;
        QTest::newRow("unreadable: --force sends it, forced")
            << forced << false << qint64(0) << true << false << qint64(0) << false << sent
            << qint64(-1) << qint64(0) << true;
    }
    void judge() {
        QFETCH(Order, order);
        QFETCH(bool, bridgeLocked);
        QFETCH(qint64, lockedChannels);
        QFETCH(bool, unreadable);
        QFETCH(bool, hasStatus);
        QFETCH(qint64, useNow);
        const BridgeOptions o = options(bridgeLocked, lockedChannels);
        // Without a lock the options are passed as null, so the unreadable rows also reach
        // OrderLocks with no options.
        const bool any = bridgeLocked || lockedChannels;
        QTEST(OrderLocks::needStatus(order, any ? &o : nullptr, unreadable), "needsStatus");
        std::optional<DeviceStatus> current;
        if (hasStatus)
            current = status(PowerState::On, useNow);
        const OrderLocks judged = OrderLocks::judge(order, any ? &o : nullptr, unreadable, current);
        QFETCH(int, refused);
        QCOMPARE(judged.refused ? int(*judged.refused) : -1, refused);
        QTEST(judged.order.mask, "sentMask");
        QTEST(judged.kept, "kept");
        QTEST(judged.forced, "forced");
        // The refusal names just the locked channels in use: 0x05 & 0x04 gives 0x04.
        if (judged.refused == Refusal::ChannelOn)
            QCOMPARE(judged.channels, useNow & lockedChannels);
    }

    // A unit that is off or turning off has no channel in use to keep.
    void offUnitSwitchesOffAgain_data() {
        QTest::addColumn<PowerState>("power");
        QTest::newRow("off") << PowerState::Off;
        QTest::newRow("turning off") << PowerState::TurningOff;
    }
    void offUnitSwitchesOffAgain() {
        QFETCH(PowerState, power);
        const BridgeOptions o = options(false, 0x04);
        // The status still lists channel 3 in useMask, the same overlap that refuses the order
        // when the unit is on. Only the power state makes the difference here.
        const OrderLocks judged =
            OrderLocks::judge(Order::power(false), &o, false, status(power, 0x04));
        QVERIFY(!judged.refused);
    }
};

QTEST_GUILESS_MAIN(TestOrderLocks)
#include "tst_order_locks.moc"
