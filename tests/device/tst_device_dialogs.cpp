// The nickname and removal dialogs of the device screen: what they ask, what each way
// of closing them does to the title and to the registry file, and, in the whole
// application, what the home screen shows once the device screen has closed.

#include "device_fixture.h"
#include "home/home_device_card.h"
#include "home/home_empty_view.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "shell/snackbar.h"
#include "shell/top_bar.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Types text the way an input method hands it over (QTest::keyClicks cannot type
// Hangul).
void commitText(QWidget *widget, const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// The saved devices as the registry file holds them now.
QList<SavedDevicePtr> storedDevices() {
    DeviceStore reread;
    QCoro::waitFor(reread.load());
    return reread.devices();
}

const QString kRemoveText =
    QStringLiteral(" 을(를) 목록에서 지웁니다. QX7D의 설정은 바뀌지 않습니다.");

} // namespace

class TestDeviceDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceFixture> f;

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }
    void init() { f = std::make_unique<DeviceFixture>(); }
    void cleanup() { f.reset(); }

    // The nickname dialog opens on the current nickname with its field focused; what
    // comes back is trimmed and stored, the empty text included, and the title follows:
    // the nickname, else the name, else "QX7D". Closing it any other way changes nothing.
    void rename_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("storedNick");
        QTest::newRow("Korean nickname, saved") << "qx7d-hall"
                                                << ""
                                                << "1층 음향실"
                                                << "accept"
                                                << "1층 음향실"
                                                << "1층 음향실";
        QTest::newRow("Korean nickname with spaces, Enter") << "qx7d-hall"
                                                            << "1층"
                                                            << "  2층 회의실 "
                                                            << "enter"
                                                            << "2층 회의실"
                                                            << "2층 회의실";
        QTest::newRow("emptied: the name") << "qx7d-hall"
                                           << "1층 음향실"
                                           << ""
                                           << "accept"
                                           << "qx7d-hall"
                                           << "";
        QTest::newRow("emptied, no name: QX7D") << ""
                                                << "1층 음향실"
                                                << ""
                                                << "enter"
                                                << "QX7D"
                                                << "";
        QTest::newRow("cancelled") << "qx7d-hall"
                                   << "1층 음향실"
                                   << "2층"
                                   << "cancel"
                                   << "1층 음향실"
                                   << "1층 음향실";
        QTest::newRow("Escape") << "qx7d-hall"
                                << "1층 음향실"
                                << "2층"
                                << "escape"
                                << "1층 음향실"
                                << "1층 음향실";
        QTest::newRow("click outside") << "qx7d-hall"
                                       << "1층 음향실"
                                       << "2층"
                                       << "outside"
                                       << "1층 음향실"
                                       << "1층 음향실";
    }
    void rename() {
        QFETCH(QString, name);
        QFETCH(QString, nick);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QVERIFY(f->startSim());
        const SavedDevicePtr d = f->save(f->address, name);
        if (!nick.isEmpty())
            QCoro::waitFor(f->store->rename(d, nick));
        DevicePage *page = f->open(d);
        QCOMPARE(page->topBar()->title(), d->title());

        auto renaming = page->rename();
        ModalDialog *dialog = f->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("별명"));
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(field);
        QVERIFY(dialog->isAncestorOf(field));
        QCOMPARE(field->text(), nick);
        QCOMPARE(field->placeholderText(), QStringLiteral("예: 1층 음향실"));
        QVERIFY(f->dialogButton(QStringLiteral("취소")));
        QVERIFY(f->dialogButton(QStringLiteral("저장")));
        field->clear();
        commitText(field, typed);
        QCOMPARE(field->text(), typed);

        QVERIFY(f->closeDialog(how, QStringLiteral("저장")));
        QCoro::waitFor(renaming);
        QTEST(page->topBar()->title(), "title");
        QTEST(d->nick, "storedNick");
        QCOMPARE(f->stack->top(), page);
        QTRY_VERIFY(!f->dialog());
        const QList<SavedDevicePtr> stored = storedDevices();
        QCOMPARE(stored.size(), 1);
        QTEST(stored.first()->nick, "storedNick");
    }

    // A nickname another saved bridge answers to is not taken: the person is told, and
    // the bridge keeps its own.
    void renameToANicknameTaken() {
        QVERIFY(f->startSim());
        const SavedDevicePtr stage = f->save(QStringLiteral("10.9.0.1"), QStringLiteral("Stage"));
        QCoro::waitFor(f->store->rename(stage, QStringLiteral("무대")));
        const SavedDevicePtr d = f->save(f->address);
        QCoro::waitFor(f->store->rename(d, QStringLiteral("1층 음향실")));
        DevicePage *page = f->open(d);

        auto renaming = page->rename();
        QVERIFY(f->dialog());
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(field);
        field->clear();
        commitText(field, QStringLiteral("무대"));
        QVERIFY(f->closeDialog(QStringLiteral("accept"), QStringLiteral("저장")));
        QCoro::waitFor(renaming);
        QCOMPARE(d->nick, QStringLiteral("1층 음향실"));
        QCOMPARE(page->topBar()->title(), QStringLiteral("1층 음향실"));
        QCOMPARE(page->snackbar()->text(),
                 QStringLiteral("\"무대\"은(는) 다른 기기가 이미 쓰는 이름입니다."));
        const QList<SavedDevicePtr> stored = storedDevices();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(1)->nick, QStringLiteral("1층 음향실"));
    }

    // The removal dialog names the bridge by its title; only "지우기" removes it, and
    // the bridge itself hears nothing of it.
    void removeAsks_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("removed");
        QTest::newRow("지우기") << "accept" << true;
        QTest::newRow("취소") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("click outside") << "outside" << false;
    }
    void removeAsks() {
        QFETCH(QString, how);
        QFETCH(bool, removed);
        QVERIFY(f->startSim());
        const SavedDevicePtr d = f->save(f->address);
        QCoro::waitFor(f->store->rename(d, QStringLiteral("1층 음향실")));
        const QPointer<DevicePage> page = f->open(d);
        const QByteArray before = f->appData.storeBytes();
        f->newCommands();

        auto removing = page->remove();
        ModalDialog *dialog = f->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("목록에서 지우기"));
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisibleTo(dialog))
                texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("1층 음향실") + kRemoveText),
                 qPrintable(texts.join(" | ")));
        QVERIFY(f->dialogButton(QStringLiteral("취소")));
        QVERIFY(f->dialogButton(QStringLiteral("지우기")));

        QVERIFY(f->closeDialog(how, QStringLiteral("지우기")));
        QCoro::waitFor(removing);
        QTRY_VERIFY(!f->dialog());
        if (removed) {
            QCOMPARE(f->stack->top(), f->first);
            QCOMPARE(f->stack->count(), 1);
            QTRY_VERIFY(!page);
            QVERIFY(f->store->devices().isEmpty());
            QCOMPARE(f->appData.storeBytes(), QByteArray("[]"));
        } else {
            QCOMPARE(f->stack->top(), page.data());
            QCOMPARE(f->store->devices(), QList<SavedDevicePtr>{d});
            QCOMPARE(f->appData.storeBytes(), before);
        }
        QCOMPARE(f->newCommands(), QStringList{});
    }

    // The icon actions of the title bar open their dialogs.
    void actionsOpenTheirDialogs_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::newRow("pencil") << "renameAction"
                                << "별명";
        QTest::newRow("bin") << "removeAction"
                             << "목록에서 지우기";
    }
    void actionsOpenTheirDialogs() {
        QFETCH(QString, action);
        QVERIFY(f->startSim());
        DevicePage *page = f->open(f->save(f->address));
        auto *button = page->topBar()->findChild<QToolButton *>(action);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f->dialog());
        QTEST(f->dialog()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), "title");
        QVERIFY(f->closeDialog(QStringLiteral("escape"), QString()));
        QTRY_VERIFY(!f->dialog());
        QCOMPARE(f->stack->top(), page);
    }

    // In the whole application: a card of the home screen opens the device screen, and
    // the home screen shows what changed as soon as it is back.

    // A confirmed removal closes the screen: the home screen is back, without the
    // bridge, and the file holds an empty list.
    void confirmedRemovalReturnsHome() {
        QVERIFY(f->startSim());
        Qx7dApp app;
        const QPointer<DevicePage> page = openFromHome(app);
        QVERIFY(page);
        answer(page, QStringLiteral("removeAction"), QStringLiteral("지우기"));
        QTRY_COMPARE(app.screens()->top(), app.home());
        QTRY_VERIFY(!page);
        QCOMPARE(app.screens()->count(), 1);
        QVERIFY(app.store()->devices().isEmpty());
        QCOMPARE(f->appData.storeBytes(), QByteArray("[]"));
        // The list of the home screen gives way to its empty view.
        QTRY_VERIFY(HomePageProbe(app.home()).emptyView()->isVisible());
        QTRY_VERIFY(!app.home()->state().deviceOpen);
        QTRY_VERIFY(!app.home()->state().polling);
    }

    // A new nickname is the device screen's title at once and the card's title as soon
    // as the person is back on the home screen.
    void renamedTitleOnHome() {
        QVERIFY(f->startSim());
        Qx7dApp app;
        const QPointer<DevicePage> page = openFromHome(app);
        QVERIFY(page);
        QTest::mouseClick(page->topBar()->findChild<QToolButton *>("renameAction"), Qt::LeftButton);
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(field);
        commitText(field, QStringLiteral("2층 회의실"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(page->topBar()->title(), QStringLiteral("2층 회의실"));
        QTest::mouseClick(page->topBar()->backButton(), Qt::LeftButton);
        QCOMPARE(app.screens()->top(), app.home());
        QCOMPARE(HomePageProbe(app.home()).cards().first()->titleText(),
                 QStringLiteral("2층 회의실"));
        QTRY_VERIFY(!app.home()->state().deviceOpen);
        QTRY_VERIFY(!app.home()->state().polling);
    }

private:
    // The application on the fixture's registry with the fixture's bridge saved, and
    // the device screen its card opens.
    DevicePage *openFromHome(Qx7dApp &app) {
        app.show();
        if (!QTest::qWaitForWindowExposed(app.window()) ||
            !QTest::qWaitFor([&app] { return app.home()->state().loaded; }))
            return nullptr;
        QCoro::waitFor(app.store()->addOrUpdate(f->address, "qx7d-hall", "2.1.0"));
        HomePage *home = app.home();
        if (!QTest::qWaitFor([home] { return HomePageProbe(home).cards().size() == 1; }))
            return nullptr;
        QTest::mouseClick(HomePageProbe(home).cards().first(), Qt::LeftButton);
        return qobject_cast<DevicePage *>(app.screens()->top());
    }

    // Clicks the title-bar action of the screen and then the dialog's action.
    static void answer(DevicePage *page, const QString &action, const QString &button) {
        QTest::mouseClick(page->topBar()->findChild<QToolButton *>(action), Qt::LeftButton);
        ModalDialog *dialog = ModalDialog::openOver(page);
        QVERIFY(dialog);
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == button)
                return QTest::mouseClick(b, Qt::LeftButton);
        QFAIL("no such action");
    }
};

QTEST_MAIN(TestDeviceDialogs)
#include "tst_device_dialogs.moc"
