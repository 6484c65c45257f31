// The device screen with a bridge's channel names and locks: the names under the panel
// and on its buttons for a screen reader; a locked channel or unit whose press tells why
// and sends nothing; the question before a unit with a locked channel in use is switched
// off; locks set from the menu after asking, and a lock set by another program a moment
// ago holding although the screen has not seen it yet. What reached the bridge is read
// from its request record.

#include "device/channel_names_view.h"
#include "device_fixture.h"
#include "oplog/operation_log.h"
#include "oplog/operation_log_newest_first.h"
#include "oplog/operation_text.h"
#include "options/bridge_options_file.h"
#include "options/lock_record.h"
#include "settings_screen/number_field.h"
#include "shell/snackbar.h"
#include "shell/top_bar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>

namespace {

void commitText(QWidget *widget, const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

QString accessibleName(QWidget *widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

QString accessibleDescription(QWidget *widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}

const QString kLong = QStringLiteral("무대 왼쪽 무선 마이크 수신기 (보컬 1, 보컬 2, 해설)");

} // namespace

class TestDeviceLocks : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceFixture> f;
    SavedDevicePtr _device;

    // A bridge on with channels 1 and 3 in use; channel 1 named, channel 3 named long and
    // locked.
    DevicePage *_openNamedAndLocked(const QStringList &sim = {}) {
        if (!f->startSim(QStringList{"--power", "on", "--use", "05", "--power-delay", "0"} + sim))
            return nullptr;
        _device = f->save(f->address);
        BridgeOptionsHost *host = f->withOptions();
        std::array<QString, 8> names;
        names[0] = QStringLiteral("메인 앰프 L");
        names[2] = kLong;
        if (!QCoro::waitFor(host->setChannelNames(_device, names)).ok() ||
            !QCoro::waitFor(host->setLockedChannels(_device, 0x04)).ok())
            return nullptr;
        DevicePage *page = f->open(_device);
        _mark = f->log.commands().size();
        return page;
    }

    // The orders the bridge received since the screen opened.
    QStringList _orders() const { return SimRequestLog::ordersOf(f->log.commands().mid(_mark)); }
    qsizetype _mark = 0;

    QAction *_menuItem(DevicePage *page, const QString &text) {
        for (QAction *action : page->topBar()->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }
    void init() { f = std::make_unique<DeviceFixture>(); }
    void cleanup() {
        f.reset();
        _device.reset();
    }

    // Names beside the numbers, as a screen reader hears the buttons and as the lines
    // under the panel show them; a long Korean name whole in both.
    void namesOnThePanel() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        QCOMPARE(accessibleName(f->panel()->channelButton(0)),
                 QStringLiteral("1번 채널 메인 앰프 L"));
        QCOMPARE(accessibleName(f->panel()->channelButton(1)), QStringLiteral("2번 채널"));
        QCOMPARE(accessibleName(f->panel()->channelButton(2)), QStringLiteral("3번 채널 ") + kLong);
        QCOMPARE(accessibleDescription(f->panel()->channelButton(2)), QStringLiteral("잠김"));
        QCOMPARE(accessibleDescription(f->panel()->channelButton(0)), QString());
        auto *names = page->findChild<ChannelNamesView *>();
        QVERIFY(names && names->isVisibleTo(page));
        QCOMPARE(names->lines(),
                 (QStringList{QStringLiteral("1번 채널 메인 앰프 L"),
                              QStringLiteral("3번 채널 ") + kLong + QStringLiteral(", 잠김")}));
        QVERIFY(f->panel()->channelButton(2)->locked());
        QVERIFY(!f->panel()->channelButton(0)->locked());
        QVERIFY(!f->screenshot("device-names-locks.png").isEmpty());
    }

    // The locked channel's press tells why and sends nothing; another channel's order
    // keeps the locked one as it is.
    void lockedChannelTellsWhy() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        press(f->panel()->channelButton(2));
        QCOMPARE(page->snackbar()->text(), DevicePage::channelLockedText(page->options(), 2));
        QVERIFY(page->snackbar()->text().startsWith(QStringLiteral("3번(") + kLong));
        press(f->panel()->channelButton(0));
        QTRY_COMPARE_WITH_TIMEOUT(_orders(), QStringList{"SWf04Z"}, 10000);
        QCOMPARE(f->panel()->channelButton(0)->toggled(), false);
        QVERIFY(f->panel()->channelButton(2)->toggled());
    }

    // A locked unit: every button shows the lock and tells why; nothing is sent.
    void lockedUnitTellsWhy() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        QVERIFY(QCoro::waitFor(f->options->setLocked(_device, true)).ok());
        QTRY_VERIFY(f->panel()->powerButton()->locked());
        QVERIFY(f->probe()
                    .headline()
                    ->parentWidget()
                    ->findChild<QLabel *>("lockNote")
                    ->isVisibleTo(page));
        for (int i = 0; i < 8; ++i)
            QVERIFY(f->panel()->channelButton(i)->locked());
        press(f->panel()->channelButton(1));
        QCOMPARE(page->snackbar()->text(), DevicePage::lockedText);
        press(f->panel()->powerButton());
        QCOMPARE(page->snackbar()->text(), DevicePage::lockedText);
        QVERIFY(!f->dialog());
        f->tick();
        QCOMPARE(_orders(), QStringList());
    }

    // Switching off with the locked channel in use asks first, naming it; cancelled,
    // nothing goes out; agreed, the unit is switched off and the log says the lock was
    // passed.
    void powerOffAsksFirst_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("cancelled") << "cancel" << QStringList{};
        QTest::newRow("escape") << "escape" << QStringList{};
        QTest::newRow("agreed") << "accept" << QStringList{"SWFZ"};
    }
    void powerOffAsksFirst() {
        QFETCH(QString, how);
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        press(f->panel()->powerButton());
        QTRY_VERIFY(f->dialog());
        QVERIFY(f->dialog()->findChildren<QLabel *>().size() > 0);
        bool named = false;
        for (QLabel *label : f->dialog()->findChildren<QLabel *>())
            named |= label->text().contains(QStringLiteral("3번(") + kLong + u')');
        QVERIFY(named);
        QVERIFY(f->closeDialog(how, QStringLiteral("전원 끄기")));
        QFETCH(QStringList, sent);
        QTRY_COMPARE_WITH_TIMEOUT(_orders(), sent, 10000);
        if (how == "accept") {
            QTRY_VERIFY_WITH_TIMEOUT(!OperationLog().read().isEmpty(), 10000);
            QVERIFY(OperationLog().read().constFirst().order.forced);
        } else {
            f->tick();
            QCOMPARE(_orders(), QStringList());
        }
    }

    // With the locked channel not in use the unit goes off without a question.
    void powerOffWithTheLockedChannelOff() {
        QVERIFY(f->startSim({"--power", "on", "--use", "01", "--power-delay", "0"}));
        _device = f->save(f->address);
        QVERIFY(QCoro::waitFor(f->withOptions()->setLockedChannels(_device, 0x04)).ok());
        f->open(_device);
        _mark = f->log.commands().size();
        press(f->panel()->powerButton());
        QVERIFY(!f->dialog());
        QTRY_COMPARE_WITH_TIMEOUT(_orders(), QStringList{"SWFZ"}, 10000);
    }

    // Locking from the menu asks, then locks; the log records it; the item then lifts it.
    void lockFromTheMenu() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        QAction *lock = _menuItem(page, QStringLiteral("기기 잠그기"));
        QVERIFY(lock);
        lock->trigger();
        QTRY_VERIFY(f->dialog());
        QVERIFY(f->closeDialog("accept", QStringLiteral("잠그기")));
        QTRY_VERIFY(page->options().locked);
        QTRY_COMPARE(lock->text(), QStringLiteral("기기 잠금 풀기"));
        QVERIFY(QCoro::waitFor(BridgeOptionsFile::load()).of(_device, f->store->devices())->locked);
        // Cancelled, the unlock changes nothing.
        lock->trigger();
        QTRY_VERIFY(f->dialog());
        QVERIFY(f->closeDialog("cancel", QString()));
        QTest::qWait(50);
        QVERIFY(page->options().locked);
        // The lock's line is appended once the file has taken the lock: read until it is.
        const auto lockRecords = [] {
            QStringList records;
            const QList<QByteArray> lines = OperationLog().lines();
            for (const QByteArray &line : lines) {
                if (const auto record = LockRecord::parse(line))
                    records << record->text();
            }
            return records;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!lockRecords().isEmpty(), 10000);
        const QStringList records = lockRecords();
        QCOMPARE(records.last(), f->store->devices().first()->title() + QStringLiteral(" 잠금"));
        // The log's readers show it as the note it is, newest first.
        const std::optional<Operation> newest = OperationLogNewestFirst().next();
        QVERIFY(newest && newest->isNote());
        QCOMPARE(OperationText::what(*newest), QStringLiteral("기기 잠금"));
    }

    // Channel locks chosen in their dialog.
    void lockChannelsFromTheMenu() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        _menuItem(page, QStringLiteral("채널 잠금"))->trigger();
        QTRY_VERIFY(f->dialog());
        auto *second = f->dialog()->findChild<QCheckBox *>("channelLock2");
        auto *third = f->dialog()->findChild<QCheckBox *>("channelLock3");
        QVERIFY(second && third && third->isChecked() && !second->isChecked());
        QCOMPARE(third->text(), QStringLiteral("3번 채널 ") + kLong);
        second->setChecked(true);
        third->setChecked(false);
        QVERIFY(f->closeDialog("accept", QStringLiteral("잠금 저장")));
        QTRY_COMPARE(page->options().lockedChannels, qint64(0x02));
        QTRY_VERIFY(f->panel()->channelButton(1)->locked());
        QVERIFY(!f->panel()->channelButton(2)->locked());
    }

    // A bridge's own alert limits: what differs from the defaults is stored as the
    // bridge's, the rest follows the defaults; ticked back, it follows them all.
    void ownAlertLimitsFromTheMenu() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        _menuItem(page, QStringLiteral("경고 기준"))->trigger();
        QTRY_VERIFY(f->dialog());
        auto *follow = f->dialog()->findChild<QCheckBox *>("limitsFollowDefaults");
        QVERIFY(follow && follow->isChecked());
        auto *below =
            f->dialog()->findChild<QWidget *>("limitsVoltsBelow")->findChild<QLineEdit *>();
        QVERIFY(!below->isEnabled());
        QCOMPARE(below->text(), QStringLiteral("200"));
        follow->setChecked(false);
        QVERIFY(below->isEnabled());
        below->setText(QStringLiteral("190"));
        auto *watts =
            f->dialog()->findChild<QWidget *>("limitsWattsAbove")->findChild<QLineEdit *>();
        watts->clear(); // not watched on this bridge
        QVERIFY(f->closeDialog("accept", QStringLiteral("저장")));
        QTRY_VERIFY(page->options().alerts.has_value());
        QCOMPARE(*page->options().alerts,
                 (QJsonObject{{"voltsBelow", 190}, {"wattsAbove", QJsonValue::Null}}));
        const AlertLimits limits = page->options().limits(AlertLimits());
        QCOMPARE(limits.voltsBelow, std::optional<qint64>(190));
        QCOMPARE(limits.voltsAbove, AlertLimits().voltsAbove);
        QVERIFY(!limits.wattsAbove);
        QCOMPARE(QCoro::waitFor(BridgeOptionsFile::load()).of(_device, f->store->devices())->alerts,
                 page->options().alerts);

        _menuItem(page, QStringLiteral("경고 기준"))->trigger();
        QTRY_VERIFY(f->dialog());
        follow = f->dialog()->findChild<QCheckBox *>("limitsFollowDefaults");
        QVERIFY(!follow->isChecked());
        QCOMPARE(
            f->dialog()->findChild<QWidget *>("limitsVoltsBelow")->findChild<QLineEdit *>()->text(),
            QStringLiteral("190"));
        follow->setChecked(true);
        QVERIFY(f->closeDialog("accept", QStringLiteral("저장")));
        QTRY_VERIFY(!page->options().alerts.has_value());
    }

    // Limits that cannot stand together (the low voltage at or above the high) are
    // refused under the low voltage's field and nothing is stored; Enter in a field
    // saves as the button does.
    void ownLimitsInOrderOrRefused() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        _menuItem(page, QStringLiteral("경고 기준"))->trigger();
        QTRY_VERIFY(f->dialog());
        QPointer<QWidget> dialog = f->dialog();
        dialog->findChild<QCheckBox *>("limitsFollowDefaults")->setChecked(false);
        auto *belowField = dialog->findChild<NumberField *>("limitsVoltsBelow");
        auto *aboveField = dialog->findChild<NumberField *>("limitsVoltsAbove");
        QVERIFY(belowField && aboveField);
        belowField->lineEdit()->setText(QStringLiteral("240"));
        aboveField->lineEdit()->setText(QStringLiteral("220"));
        aboveField->lineEdit()->setFocus();
        QTest::keyClick(aboveField->lineEdit(), Qt::Key_Return);
        QCOMPARE(belowField->problem(),
                 QStringLiteral("낮은 전압 기준은 높은 전압 기준보다 낮아야 합니다."));
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!page->options().alerts.has_value());

        belowField->lineEdit()->setText(QStringLiteral("210"));
        QTest::keyClick(belowField->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(page->options().alerts.has_value());
        QCOMPARE(*page->options().alerts, (QJsonObject{{"voltsBelow", 210}, {"voltsAbove", 220}}));
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }

    // Names typed in their dialog, Korean through the input method, are stored.
    void nameChannelsFromTheMenu() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        _menuItem(page, QStringLiteral("채널 이름"))->trigger();
        QTRY_VERIFY(f->dialog());
        auto *second = f->dialog()->findChild<QWidget *>("channelNameField2");
        QVERIFY(second);
        QLineEdit *edit = second->findChild<QLineEdit *>();
        QCOMPARE(f->dialog()
                     ->findChild<QWidget *>("channelNameField1")
                     ->findChild<QLineEdit *>()
                     ->text(),
                 QStringLiteral("메인 앰프 L"));
        edit->setFocus();
        commitText(edit, QStringLiteral("모니터 스피커"));
        QVERIFY(f->closeDialog("accept", QStringLiteral("저장")));
        QTRY_COMPARE(page->options().channelName(1), QStringLiteral("모니터 스피커"));
        QCOMPARE(accessibleName(f->panel()->channelButton(1)),
                 QStringLiteral("2번 채널 모니터 스피커"));
        QCOMPARE(QCoro::waitFor(BridgeOptionsFile::load())
                     .of(_device, f->store->devices())
                     ->channelName(1),
                 QStringLiteral("모니터 스피커"));
    }

    // Another program locks the unit a moment before the press; the screen has not read
    // the file again yet, but the order service has: nothing reaches the bridge, and the
    // screen says why.
    void aLockSetElsewhereHolds() {
        DevicePage *page = _openNamedAndLocked();
        QVERIFY(page);
        const SavedDevicePtr device = _device;
        const QList<SavedDevicePtr> devices = f->store->devices();
        const std::function<bool(BridgeOptionsFile::Content &)> change =
            [&](BridgeOptionsFile::Content &c) {
                c.edit(device, devices, [](BridgeOptions &o) { o.locked = true; });
                return true;
            };
        QVERIFY(QCoro::waitFor(BridgeOptionsFile::update(change)).ok());
        QVERIFY(!page->options().locked);
        press(f->panel()->channelButton(0));
        QTRY_COMPARE_WITH_TIMEOUT(page->snackbar()->text(), DevicePage::lockedText, 10000);
        QVERIFY(!page->state().pendingUse);
        f->tick();
        QCOMPARE(_orders(), QStringList());
    }
};

QTEST_MAIN(TestDeviceLocks)
#include "tst_device_locks.moc"
