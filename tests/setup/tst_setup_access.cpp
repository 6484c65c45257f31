// The setup screen without a pointer: the whole form filled and saved with keys alone,
// and every control reached and pressed through Qt's accessibility interfaces, as a
// screen reader does. Also how long network names are shown.

#include "setup_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <algorithm>

namespace {

// Names a control in a data row. The _data functions run before init() makes the row's fixture, so
// a row can't hold a widget pointer; widgetOf() turns the value into a widget of the current
// fixture.
enum class Control { Picker, Refresh, NameField, PasswordField, Eye, Save, Next, Home };

// The key goes to whatever holds focus at that moment, as from a real keyboard, so a wrong focus
// step shows up in the next comparison. QApplication::focusWidget() is null while no window of the
// application is active, so activate() has to succeed first.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Null when the widget has no accessible interface or that interface offers no actions. Qt's
// accessibility cache owns what is returned, so callers must not delete it.
QAccessibleActionInterface *actionsOf(QWidget *widget) {
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->actionInterface() : nullptr;
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Control)

class TestSetupAccess : public QObject {
    Q_OBJECT

    std::unique_ptr<SetupFixture> f;

    // Looks the widget up in the fixture of the running test, so the result is valid only until
    // cleanup(). There is no default case, which lets the compiler warn when a new Control has no
    // widget here.
    QWidget *widgetOf(Control control) const {
        switch (control) {
        case Control::Picker:
            return f->picker();
        case Control::Refresh:
            return f->form()->refreshButton();
        case Control::NameField:
            return f->nameEdit();
        case Control::PasswordField:
            return f->passwordEdit();
        case Control::Eye:
            return f->form()->passwordField()->eyeButton();
        case Control::Save:
            return f->form()->saveButton();
        case Control::Next:
            return f->probe().instructions()->nextButton();
        case Control::Home:
            return f->probe().homeButton();
        }
        // Reached only with a value outside the enumeration; each enumerator returns above.
        return nullptr;
    }

    // Qt reports a focus widget only in an active window, and activation is asynchronous, so this
    // waits for it. Tests that press keys or compare QApplication::focusWidget() call it after
    // open().
    bool activate() {
        f->window->activateWindow();
        return QTest::qWaitForWindowActive(f->window.get());
    }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    void init() { f = std::make_unique<SetupFixture>(); }

    // Also runs after a failed test. Destroying the fixture here, not by the assignment in init(),
    // means that the old one is gone before the tables are reset and the next one is built.
    void cleanup() { f.reset(); }

    // From "다음" to "첫 화면으로" with Tab, arrows, Space, Enter and typed text.
    void keyboardOnly_data() {
        // Picks the path through the form: true goes to manual entry and types the name, false
        // takes a name from the list.
        QTest::addColumn<bool>("typedName");
        QTest::addColumn<QString>("network");
        // The item right below the preselected "QX7D-Home" in the simulator's default list, so a
        // single Down reaches it.
        QTest::newRow("listed network") << false << QStringLiteral("Office 2.4G");
        QTest::newRow("typed name") << true << QStringLiteral("우리집 5층");
    }

    void keyboardOnly() {
        QFETCH(bool, typedName);
        QFETCH(QString, network);
        QVERIFY(f->startSim());
        SetupPage *page = f->open();
        QVERIFY(activate());
        QPushButton *next = f->probe().instructions()->nextButton();
        // Nothing in the test sets focus before this: the screen itself has to put it on its first
        // button.
        QCOMPARE(QApplication::focusWidget(), next);
        press(Qt::Key_Return);
        QVERIFY(f->idle());
        QVERIFY(page->state().contacted);
        // The form takes focus at its first control.
        QCOMPARE(QApplication::focusWidget(), f->picker());
        if (typedName) {
            // Manual entry is the last item of the list, so End reaches it however many networks
            // were found. Comparing the page's state, not the picker's index, shows that the
            // choice got through to the page.
            press(Qt::Key_End);
            QCOMPARE(page->state().selected, SetupPage::manualEntry);
        } else {
            press(Qt::Key_Down);
            QCOMPARE(page->state().selected, network);
        }
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f->form()->refreshButton());
        press(Qt::Key_Tab);
        // The name field is a Tab stop only under manual entry. With a listed network, Tab goes
        // from the refresh button straight to the password.
        if (typedName) {
            QCOMPARE(QApplication::focusWidget(), f->nameEdit());
            commitText(QApplication::focusWidget(), network);
            press(Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), f->passwordEdit());
        const QString password = QStringLiteral("비밀 pass 1");
        commitText(QApplication::focusWidget(), password);
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f->form()->passwordField()->eyeButton());
        press(Qt::Key_Space);
        QVERIFY(f->form()->passwordField()->isShown());
        QCOMPARE(f->passwordEdit()->echoMode(), QLineEdit::Normal);
        // Focus is on the eye button after Space, so one step back returns to the password field,
        // where Return is tried next.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f->passwordEdit());
        // Enter in the password field saves.
        press(Qt::Key_Return);
        QVERIFY(f->idle());
        QVERIFY(page->state().saved);
        QCOMPARE(f->log.commands().last(), saveCommand(network, password));
        // The save itself moves focus here, with no Tab pressed, so the next Return already leaves
        // the screen.
        QCOMPARE(QApplication::focusWidget(), f->probe().homeButton());
        press(Qt::Key_Return);
        // The setup page has left the stack and only the screen beneath it remains.
        QCOMPARE(f->stack->count(), 1);
    }

    // A refused save leaves focus on the button that was pressed, so Enter tries again.
    void focusReturnsAfterAnOperation() {
        // The pattern matches save commands alone. Contacting the bridge uses other commands, so
        // it still succeeds and only the save fails.
        QVERIFY(f->startSim({"--status-504", "SW@W*"}));
        f->open();
        QVERIFY(activate());
        QVERIFY(f->contact());
        // The preselected network and an empty password, which stands for an open network, pass
        // the checks made before sending, so the failure comes from the bridge.
        f->form()->saveButton()->setFocus();
        press(Qt::Key_Return);
        // Shows that a request is under way. Without this, a refusal on the spot would also leave
        // the page idle with a bad message, and the test would pass for the wrong reason.
        QVERIFY(f->page->state().busy);
        QVERIFY(f->idle());
        QVERIFY(f->page->state().messageBad);
        QCOMPARE(QApplication::focusWidget(), f->form()->saveButton());
    }

    // One row for each Control. Buttons and the drop-down must offer the press action, text fields
    // the set-focus action.
    void roleNameAndAction_data() {
        QTest::addColumn<Control>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        const QString pressAction = QAccessibleActionInterface::pressAction();
        const QString focusAction = QAccessibleActionInterface::setFocusAction();
        QTest::newRow("drop-down")
            << Control::Picker << QAccessible::ComboBox
            << QStringLiteral("QX7D이 연결할 공유기 (2.4GHz만 됩니다)") << pressAction;
        QTest::newRow("refresh") << Control::Refresh << QAccessible::Button
                                 << QStringLiteral("다시 찾기") << pressAction;
        QTest::newRow("name field") << Control::NameField << QAccessible::EditableText
                                    << QStringLiteral("공유기 이름") << focusAction;
        QTest::newRow("password field") << Control::PasswordField << QAccessible::EditableText
                                        << QStringLiteral("비밀번호") << focusAction;
        QTest::newRow("eye") << Control::Eye << QAccessible::Button
                             << QStringLiteral("비밀번호 보기") << pressAction;
        QTest::newRow("save") << Control::Save << QAccessible::Button
                              << QStringLiteral("저장하고 연결") << pressAction;
        QTest::newRow("next") << Control::Next << QAccessible::Button << QStringLiteral("다음")
                              << pressAction;
        QTest::newRow("home") << Control::Home << QAccessible::Button
                              << QStringLiteral("첫 화면으로") << pressAction;
    }

    // Brings the screen to the stage where the row's control is visible, then reads it as a screen
    // reader would: "next" before contact, "home" after a save, the others in between.
    void roleNameAndAction() {
        QFETCH(Control, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, action);
        QVERIFY(f->startSim({"--networks", ""})); // manual entry: the name field is shown
        f->open();
        QWidget *widget = widgetOf(control);
        if (control != Control::Next) {
            QVERIFY(f->contact());
            if (control == Control::Home) {
                // No network is listed, so a name has to be typed or the save would be refused and
                // the home button would not appear. The password stays empty, as for an open
                // network.
                commitText(f->nameEdit(), QStringLiteral("Hall"));
                QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);
                QVERIFY(f->idle());
            }
        }
        QVERIFY(f->visible(widget));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(a);
        QCOMPARE(a->role(), role);
        if (control == Control::Picker) {
            QCOMPARE(widget->accessibleName(), name);
            // Qt reads out a drop-down's current item as its name on Linux (AT-SPI) and
            // gives its label as the "labelled by" relation; elsewhere (UI Automation)
            // the name is the accessible name.
            const auto labels = a->relations(QAccessible::Label);
            // Each relation is a pair of the related interface and the kind of relation; one of
            // the labels must carry the expected text.
            QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&name](const auto &relation) {
                return relation.first->text(QAccessible::Name) == name;
            }));
#ifdef Q_OS_UNIX
            // With no networks listed, manual entry is the current item, so its text is what gets
            // read out.
            QCOMPARE(a->text(QAccessible::Name), QStringLiteral("직접 입력…"));
#else
            QCOMPARE(a->text(QAccessible::Name), name);
#endif
        } else {
            QCOMPARE(a->text(QAccessible::Name), name);
        }
        QVERIFY(a->actionInterface());
        QVERIFY2(a->actionInterface()->actionNames().contains(action),
                 qPrintable(a->actionInterface()->actionNames().join(u',')));
    }

    // What each control's action does when a screen reader invokes it.
    void actionsDoTheirWork() {
        QVERIFY(f->startSim());
        SetupPage *page = f->open();
        QVERIFY(activate());
        const QString pressAction = QAccessibleActionInterface::pressAction();
        // A push button pressed this way is released, and so clicked, 100 ms later.
        actionsOf(widgetOf(Control::Next))->doAction(pressAction);
        // Right after doAction() the click has not happened yet and the page is still idle, so
        // waiting for idle alone could end too early. Asking for contacted as well rules that
        // moment out.
        QTRY_VERIFY(page->state().contacted && !page->state().busy);

        // The drop-down opens its list; the value it reads out is the chosen name.
        QCOMPARE(QAccessible::queryAccessibleInterface(f->picker())->text(QAccessible::Value),
                 QStringLiteral("QX7D-Home"));
        actionsOf(widgetOf(Control::Picker))->doAction(pressAction);
        QTRY_VERIFY(f->picker()->view()->isVisible());
        // The open list is a popup that takes the input, so it is closed, and seen to be closed,
        // before the next control is used.
        f->picker()->hidePopup();
        QTRY_VERIFY(!f->picker()->view()->isVisible());

        // The eye and refresh buttons act within doAction(), so their effect is checked at once;
        // next, save and home are waited for.
        actionsOf(widgetOf(Control::Eye))->doAction(pressAction);
        QVERIFY(f->form()->passwordField()->isShown());
        QCOMPARE(
            QAccessible::queryAccessibleInterface(widgetOf(Control::Eye))->text(QAccessible::Name),
            QStringLiteral("비밀번호 숨기기"));

        // The index that the first command sent by the refresh will have. value() gives an empty
        // string if none was sent, so the comparison fails cleanly.
        const qsizetype before = f->log.commands().size();
        actionsOf(widgetOf(Control::Refresh))->doAction(pressAction);
        QVERIFY(page->state().busy);
        QVERIFY(f->idle());
        QCOMPARE(f->log.commands().value(before), QStringLiteral("SW@FZ"));

        actionsOf(widgetOf(Control::PasswordField))
            ->doAction(QAccessibleActionInterface::setFocusAction());
        // Asks the window, not the application, so the answer does not depend on the window still
        // being active.
        QCOMPARE(f->window->focusWidget(), f->passwordEdit());
        commitText(f->passwordEdit(), QStringLiteral("12345678"));

        actionsOf(widgetOf(Control::Save))->doAction(pressAction);
        QTRY_VERIFY(page->state().saved);
        QCOMPARE(f->log.commands().last(), saveCommand("QX7D-Home", "12345678"));

        actionsOf(widgetOf(Control::Home))->doAction(pressAction);
        QTRY_COMPARE(f->stack->count(), 1);
    }

    // The list, the fields and the save button share their left and right edges at
    // every width, and the eye lies inside the password field's border, after its text.
    void fieldsLineUp_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("typedName");
        QTest::newRow("narrowest") << 320 << false;
        QTest::newRow("phone-sized") << 440 << false;
        QTest::newRow("phone-sized, a name typed") << 440 << true;
        QTest::newRow("wide") << 900 << true;
    }

    void fieldsLineUp() {
        QFETCH(int, width);
        QFETCH(bool, typedName);
        QVERIFY(f->startSim());
        f->window->resize(width, 780);
        f->stack->resize(f->window->size());
        f->open();
        QVERIFY(f->contact());
        if (typedName)
            QVERIFY(f->choose(SetupPage::manualEntry));
        commitText(f->passwordEdit(), QString(80, u'x'));
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
        QWidget *form = f->form();
        const auto edges = [form](QWidget *w) {
            const QRect r(w->mapTo(form, QPoint(0, 0)), w->size());
            return std::pair(r.left(), r.right());
        };
        QList<QWidget *> lined{f->picker(), f->passwordEdit(), f->form()->saveButton()};
        if (typedName)
            lined.append(f->nameEdit());
        QTRY_VERIFY(f->nameEdit()->isVisible() == typedName);
        for (QWidget *w : lined)
            QCOMPARE(edges(w), edges(f->picker()));

        QLineEdit *edit = f->passwordEdit();
        QToolButton *eye = f->form()->passwordField()->eyeButton();
        QCOMPARE(eye->parentWidget(), edit);
        QVERIFY(eye->isVisible());
        // Clear of the border on every side, which is 2 px wide while the field has focus.
        QVERIFY2(edit->rect().adjusted(2, 2, -2, -2).contains(eye->geometry()),
                 qPrintable(QStringLiteral("eye %1,%2 %3x%4 in a field of %5x%6")
                                .arg(eye->x())
                                .arg(eye->y())
                                .arg(eye->width())
                                .arg(eye->height())
                                .arg(edit->width())
                                .arg(edit->height())));
        // The end of a long password stops before the eye.
        edit->setFocus();
        edit->end(false);
        f->window->grab(); // the line edit scrolls its text as it paints it
        QVERIFY(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().right() <
                eye->geometry().left());
    }

    // Long names take one line each and are cut with an ellipsis, in the closed box and
    // in the open list; the value stays the whole name. The column is at most 520 wide.
    void longNamesAreCut() {
        const QString ascii = QStringLiteral("A-very-long-network-name-that-a-venue-gave-its-"
                                             "guest-Wi-Fi-on-the-second-floor");
        const QString hangul =
            QStringLiteral("아주 긴 이름의 공유기 네트워크 손님용 2층 대회의실 옆 휴게실");
        const QString lines = QStringLiteral("Line one\nLine two");
        QVERIFY(f->startSim({"--network", ascii, "--network", hangul, "--network", lines}));
        f->window->resize(900, 780);
        f->stack->resize(f->window->size());
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        QTRY_VERIFY(f->form()->width() > 400);
        QVERIFY(f->form()->width() <= 520);
        QCOMPARE(f->picker()->width(), f->form()->width());

        QCOMPARE(f->picker()->view()->textElideMode(), Qt::ElideRight);
        QCOMPARE(f->picker()->view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(f->picker()->itemText(2), QStringLiteral("Line one Line two"));
        QCOMPARE(f->picker()->itemData(2).toString(), lines);
        QCOMPARE(f->picker()->itemData(1, Qt::ToolTipRole).toString(), hangul);

        // The narrowest window.
        f->window->resize(320, 780);
        f->stack->resize(f->window->size());
        QTRY_VERIFY(f->form()->width() < 320);
        QStyleOptionComboBox option;
        option.initFrom(f->picker());
        const QRect field = f->picker()->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, f->picker());
        for (const QString &name : {ascii, hangul}) {
            QVERIFY(f->choose(name));
            QCOMPARE(page->state().selected, name);
            const QString shown = f->picker()->shownText();
            QVERIFY2(shown.endsWith(u'…'), qPrintable(shown));
            QVERIFY(f->picker()->fontMetrics().horizontalAdvance(shown) <= field.width());
        }
    }

    // Characters that would reorder or hide what follows them (bidirectional controls,
    // other control characters) show as a visible mark in the list, in the closed box
    // and in the tooltip; line breaks and tabs as spaces. What is chosen and sent to the
    // bridge is the name as it came, byte for byte.
    void controlsInNamesShowAsMarks() {
        const QChar mark(0xFFFD);
        const QList<QPair<QString, QString>> names{
            {QStringLiteral("Cafe\u202E4G2"),
             QStringLiteral("Cafe") + mark + QStringLiteral("4G2")},
            {QStringLiteral("a\u202Bb\u202Cc\u202Ad"), QStringLiteral("a%1b%1c%1d").arg(mark)},
            {QStringLiteral("x\u2066y\u2067z\u2068w\u2069"),
             QStringLiteral("x%1y%1z%1w%1").arg(mark)},
            {QStringLiteral("r\u200Fl\u200Em\u061C"), QStringLiteral("r%1l%1m%1").arg(mark)},
            {QStringLiteral("bell\u0007esc\u001B"), QStringLiteral("bell%1esc%1").arg(mark)},
            {QStringLiteral("tab\tline\u2028end"), QStringLiteral("tab line end")},
        };
        QStringList arguments;
        for (const auto &[name, shown] : names)
            arguments << "--network" << name;
        QVERIFY(f->startSim(arguments));
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(f->picker()->itemText(i), names.at(i).second);
            QCOMPARE(f->picker()->itemData(i, Qt::ToolTipRole).toString(), names.at(i).second);
            QCOMPARE(f->picker()->itemData(i).toString(), names.at(i).first);
        }
        const QString reversed = names.first().first;
        QVERIFY(f->choose(reversed));
        // A screen reader gets the marked form too, while the choice above was made by the raw
        // name.
        QCOMPARE(QAccessible::queryAccessibleInterface(f->picker())->text(QAccessible::Value),
                 names.first().second);
        f->passwordEdit()->setFocus();
        commitText(f->passwordEdit(), QStringLiteral("12345678"));
        QTest::keyClick(f->passwordEdit(), Qt::Key_Return);
        QVERIFY(f->idle());
        QVERIFY(page->state().saved);
        // The raw name goes out: U+202E is three bytes in UTF-8, so this one has 4 + 3 + 3 = 10
        // bytes, within the limit of 32.
        QCOMPARE(f->log.commands().last(), saveCommand(reversed, QStringLiteral("12345678")));
        // The message names the network the same way.
        QVERIFY(page->state().message);
        QVERIFY(page->state().message->contains(names.first().second));
        // The mark has to replace the control, not stand beside it.
        QVERIFY(!page->state().message->contains(QChar(0x202E)));
    }
};

QTEST_MAIN(TestSetupAccess)
#include "tst_setup_access.moc"
