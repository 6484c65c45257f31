// Both flows by keyboard alone, and what assistive technology sees of their dialogs:
// every control's role, Korean name and action. The scans here run on loopback: their
// bases are loopback addresses, where simulated bridges listen on one port.

#include "find/scan_dialog.h"
#include "find_fixture.h"
#include "home_page_probe.h"
#include "link/qx7d.h"
#include "qx7d_app.h"
#include "shell/top_bar.h"
#include "sim_process.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

QWidget *focused() {
    return QApplication::focusWidget();
}

// Presses Tab until the widget has the focus; false when it never gets it.
bool tabTo(QWidget *widget) {
    for (int i = 0; i < 12 && focused() != widget; ++i)
        QTest::keyClick(focused(), Qt::Key_Tab);
    return focused() == widget;
}

// The accessible objects under a widget, depth first.
QList<QAccessibleInterface *> accessibleTree(QAccessibleInterface *root) {
    QList<QAccessibleInterface *> all{root};
    for (int i = 0; i < root->childCount(); ++i)
        all += accessibleTree(root->child(i));
    return all;
}

} // namespace

class TestFindKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<FindFixture> _f;
    SimProcess _slow;    // keeps a scan's dialog up for a while; no bridge
    SimProcess _bridge;  // found by the scans
    SimProcess _another; // added by address
    quint16 _port = 0;

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
        qputenv("QX7D_RELAY_PORT", "9");
        const QString n = loopbackNetwork();
        // In the last batch, so that the dialog stays up after the first report.
        QVERIFY(_slow.start({"--listen", n + ".250:0", "--malformed", "--head-delay", "800"}));
        _port = _slow.port();
        QVERIFY(_bridge.start({"--listen", QStringLiteral("%1.20:%2").arg(n).arg(_port), "--name",
                               "qx7d-1f", "--no-key"}));
        QVERIFY(_another.start({"--name", "qx7d-lobby", "--no-key"}));
    }

    void init() {
        scanOnLoopback({loopbackNetwork() + ".1"}, _port);
        _f = std::make_unique<FindFixture>();
        QVERIFY(_f->make());
        _f->stack->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_f->stack.get()));
        _f->home->setFocus();
    }

    void cleanup() {
        _f.reset();
        scanOnLoopback();
        QTest::qWait(0);
    }

    void scanThenAddByKeyboardAlone() {
        auto *search = _f->home->findChild<QToolButton *>("searchAction");
        QVERIFY(tabTo(search));
        QTest::keyClick(search, Qt::Key_Return);
        auto *dialog = qobject_cast<ScanDialog *>(_f->dialog());
        QVERIFY(dialog);
        // No key closes it, and Tab stays inside it.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return})
            QTest::keyClick(focused(), key);
        QVERIFY(!dialog->isClosed());
        QVERIFY(dialog->isAncestorOf(focused()) || focused() == dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!_f->dialog(), 10000);
        QTRY_COMPARE(_f->message(), QStringLiteral("QX7D 1대를 찾았습니다."));
        QCOMPARE(_f->home->store().devices().size(), 1);
        // The focus is back where it was.
        QCOMPARE(focused(), search);

        // The menu, its second item, then the address and Enter.
        auto *menu = _f->home->findChild<QToolButton *>("menu");
        QVERIFY(tabTo(menu));
        QTest::keyClick(menu, Qt::Key_Return);
        // The menu opens under its button without blocking.
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QWidget *popup = QApplication::activePopupWidget();
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(qobject_cast<QMenu *>(popup)->activeAction()->text(),
                 QStringLiteral("주소로 추가"));
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_VERIFY(_f->dialog());
        // The field is the window's focus. The offscreen platform leaves the closed menu
        // the active window; a desktop gives the activation back to the window.
        QCOMPARE(_f->stack->focusWidget(), _f->dialog()->findChild<QLineEdit *>());
        QApplication::setActiveWindow(_f->stack.get());
        QCOMPARE(focused(), _f->dialog()->findChild<QLineEdit *>());
        QTest::keyClicks(focused(), _another.address());
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_COMPARE(_f->home->store().devices().size(), 2);
        QCOMPARE(_f->home->store().devices().last()->name, QStringLiteral("qx7d-lobby"));
    }

    // In the add dialog Tab goes from the field to "취소" and "추가" and back; Enter or
    // Space presses the focused button.
    void addDialogButtonsByKeyboard_data() {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("added");
        QTest::newRow("취소 by Enter") << 1 << int(Qt::Key_Return) << false;
        QTest::newRow("취소 by Space") << 1 << int(Qt::Key_Space) << false;
        QTest::newRow("추가 by Enter") << 2 << int(Qt::Key_Return) << true;
        QTest::newRow("추가 by Space") << 2 << int(Qt::Key_Space) << true;
        QTest::newRow("round to 추가") << 5 << int(Qt::Key_Space) << true;
    }

    void addDialogButtonsByKeyboard() {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(bool, added);
        auto flow = _f->home->addByAddress();
        ModalDialog *dialog = _f->dialog();
        QVERIFY(dialog);
        QTest::keyClicks(focused(), _another.address());
        const QList<QWidget *> chain{dialog->findChild<QLineEdit *>(),
                                     FindFixture::button(dialog, QStringLiteral("취소")),
                                     FindFixture::button(dialog, QStringLiteral("추가"))};
        for (int i = 1; i <= tabs; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), chain[i % 3]);
        }
        QTest::keyClick(focused(), Qt::Key(key));
        QCoro::waitFor(flow);
        QCOMPARE(_f->home->store().devices().size(), added ? 1 : 0);
    }

    // The add dialog's controls as a screen reader has them; pressing a button through
    // its action does what a click does.
    void addDialogControls_data() {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<bool>("added");
        QTest::newRow("추가") << "추가" << true;
        QTest::newRow("취소") << "취소" << false;
    }

    void addDialogControls() {
        QFETCH(QString, pressed);
        QFETCH(bool, added);
        auto flow = _f->home->addByAddress();
        ModalDialog *dialog = _f->dialog();
        QVERIFY(dialog);
        QTest::keyClicks(focused(), _another.address());

        QAccessibleInterface *field =
            QAccessible::queryAccessibleInterface(dialog->findChild<QLineEdit *>());
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("QX7D 주소"));
        QVERIFY(field->state().focused);
        QVERIFY(field->editableTextInterface());
        QCOMPARE(field->text(QAccessible::Value), _another.address());
        QVERIFY(field->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::setFocusAction()));

        QAccessibleInterface *title =
            QAccessible::queryAccessibleInterface(dialog->findChild<QLabel *>("dialogTitle"));
        QCOMPARE(title->role(), QAccessible::StaticText);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("주소로 추가"));

        QStringList buttons;
        QAccessibleInterface *press = nullptr;
        QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(dialog)->child(0);
        QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("주소로 추가"));
        for (QAccessibleInterface *a : accessibleTree(panel)) {
            if (a->role() != QAccessible::Button)
                continue;
            buttons << a->text(QAccessible::Name);
            QVERIFY(a->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
            if (a->text(QAccessible::Name) == pressed)
                press = a;
        }
        QCOMPARE(buttons, (QStringList{"취소", "추가"}));
        press->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoro::waitFor(flow);
        QCOMPARE(_f->home->store().devices().size(), added ? 1 : 0);
    }

    // The scan dialog: its title, a progress bar named by it and the text under the
    // bar; nothing to press.
    void scanDialogControls() {
        auto flow = _f->home->scan();
        const QPointer<ScanDialog> dialog = qobject_cast<ScanDialog *>(_f->dialog());
        QVERIFY(dialog);
        QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(dialog)->child(0);
        QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("QX7D을 찾는 중"));
        QStringList seen;
        for (QAccessibleInterface *a : accessibleTree(panel)) {
            if (a->state().invisible)
                continue;
            QVERIFY2(!a->actionInterface() || !a->actionInterface()->actionNames().contains(
                                                  QAccessibleActionInterface::pressAction()),
                     qPrintable(a->text(QAccessible::Name)));
            if (a->role() == QAccessible::StaticText || a->role() == QAccessible::ProgressBar)
                seen << QStringLiteral("%1 %2").arg(int(a->role())).arg(a->text(QAccessible::Name));
        }
        const QStringList expected{
            QStringLiteral("%1 QX7D을 찾는 중").arg(int(QAccessible::StaticText)),
            QStringLiteral("%1 QX7D을 찾는 중").arg(int(QAccessible::ProgressBar)),
            QStringLiteral("%1 같은 공유기에 연결된 QX7D을 찾고 있습니다.")
                .arg(int(QAccessible::StaticText)),
        };
        QCOMPARE(seen, expected);
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(dialog->bar());
        QVERIFY(bar->valueInterface());
        // Once a batch is reported, the bar tells how far the scan has come.
        QTRY_VERIFY(dialog && dialog->progress() > 0);
        QVERIFY(dialog && !dialog->isClosed());
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), dialog->bar()->value());
        QCOMPARE(bar->valueInterface()->maximumValue().toInt(), dialog->bar()->maximum());
        QCoro::waitFor(flow);
    }

    // Run under AddressSanitizer: the window goes away while the scan runs. The flow
    // gets no result and registers nothing; the scan ends without touching the dialog.
    void homeGoneDuringTheScan() {
        auto flow = _f->home->scan();
        QVERIFY(_f->dialog());
        _f->stack.reset();
        QCoro::waitFor(flow);
        QTest::qWait(1500); // the scan itself runs to its end
        QCOMPARE(_f->appData->storeBytes(), QByteArray());
    }
};

QTEST_MAIN(TestFindKeyboard)
#include "tst_find_keyboard.moc"
