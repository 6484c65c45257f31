#include "qx7d_app.h"
#include "shell/modal_dialog.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "shell/top_bar.h"
#include "stack_window.h"
#include "widgets/text_field.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

class StayingScreen : public Screen {
public:
    using Screen::Screen;
    bool closesOnEscape() const override { return false; }
};

// Types text the way an input method commits it; this carries Hangul, which key
// clicks cannot.
void commitText(QWidget *widget, const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

    std::unique_ptr<StackWindow> _fixture;
    QWidget *_window = nullptr;
    ScreenStack *_stack = nullptr;

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    void init() {
        _fixture = std::make_unique<StackWindow>();
        _window = _fixture->window.get();
        _stack = _fixture->stack;
        QVERIFY(_fixture->exposed());
    }

    void cleanup() { _fixture.reset(); }

    void escapeAndBackClose_data() {
        QTest::addColumn<bool>("useEscape");
        QTest::newRow("escape") << true;
        QTest::newRow("back control") << false;
    }

    void escapeAndBackClose() {
        QFETCH(bool, useEscape);
        QPointer<Screen> second = new Screen(QStringLiteral("기기"));
        _stack->push(second);
        QVERIFY(second->topBar()->backButton()->isVisible());
        QVERIFY(!_stack->first()->topBar()->backButton()->isVisibleTo(_stack->first()));
        QCOMPARE(second->topBar()->backButton()->accessibleName(), QStringLiteral("뒤로"));
        if (useEscape)
            QTest::keyClick(second, Qt::Key_Escape);
        else
            QTest::mouseClick(second->topBar()->backButton(), Qt::LeftButton);
        QVERIFY(second->isClosed());
        QCOMPARE(_stack->top(), _stack->first());
        QTRY_VERIFY(!second);
        // The first screen stays.
        QTest::keyClick(_stack->first(), Qt::Key_Escape);
        QCOMPARE(_stack->count(), 1);
    }

    void screenMayKeepEscape() {
        auto *staying = new StayingScreen(QStringLiteral("설정"));
        _stack->push(staying);
        QTest::keyClick(staying, Qt::Key_Escape);
        QCOMPARE(_stack->top(), staying);
    }

    void pushAndWaitEndsWithTheScreen() {
        auto *second = new Screen(QStringLiteral("기기"));
        bool ended = false;
        auto waiting = [](ScreenStack *stack, Screen *screen, bool *ended) -> QCoro::Task<void> {
            co_await stack->pushAndWait(screen);
            *ended = true;
        };
        auto task = waiting(_stack, second, &ended);
        _stack->push(new Screen(QStringLiteral("공유기 바꾸기")));
        QCOMPARE(_stack->count(), 3);
        _stack->popToFirst();
        QCOMPARE(_stack->count(), 1);
        QCoro::waitFor(task);
        QVERIFY(ended);
    }

    // A screen closed from under another one goes alone: the one above stays shown,
    // and going back from it reaches the screen below the closed one.
    void closeOneScreenWhereverItStands() {
        QPointer<Screen> middle = new Screen(QStringLiteral("기기"));
        QPointer<Screen> above = new Screen(QStringLiteral("공유기 바꾸기"));
        _stack->push(middle);
        _stack->push(above);
        _stack->close(middle);
        QVERIFY(middle->isClosed());
        QVERIFY(!above->isClosed());
        QCOMPARE(_stack->count(), 2);
        QCOMPARE(_stack->top(), above.data());
        QVERIFY(above->isVisible());
        QTRY_VERIFY(!middle);
        _stack->pop();
        QCOMPARE(_stack->top(), _stack->first());
        // The first screen is never closed, and a screen not on the stack is left alone.
        _stack->close(_stack->first());
        Screen elsewhere(QStringLiteral("밖"));
        _stack->close(&elsewhere);
        QCOMPARE(_stack->count(), 1);
        QVERIFY(!elsewhere.isClosed());
    }

    void topBarActionsHaveNames() {
        Screen *screen = _stack->top();
        auto *edit = screen->topBar()->addAction(Icons::Name::Edit, QStringLiteral("별명"));
        QCOMPARE(edit->accessibleName(), QStringLiteral("별명"));
        QCOMPARE(edit->toolTip(), QStringLiteral("별명"));
        QString chosen;
        screen->topBar()->addMenuItem(QStringLiteral("하나"), [&] { chosen = "하나"; });
        screen->topBar()->addMenuItem(QStringLiteral("둘"), [&] { chosen = "둘"; });
        QToolButton *menu = screen->topBar()->menuButton();
        QVERIFY(!menu->accessibleName().isEmpty());
        // A screen reader opens the menu through the button's press action.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(screen->topBar()->menu()->isVisible());
        screen->topBar()->menu()->close();
        QCOMPARE(screen->topBar()->menu()->actions().at(1)->text(), QStringLiteral("둘"));
        screen->topBar()->menu()->actions().at(1)->trigger();
        QCOMPARE(chosen, QStringLiteral("둘"));
    }

    void transientMessage() {
        Screen *screen = _stack->top();
        screen->showMessage(QStringLiteral("QX7D 2대를 찾았습니다."), 50);
        QCOMPARE(screen->snackbar()->text(), QStringLiteral("QX7D 2대를 찾았습니다."));
        QVERIFY(screen->snackbar()->isVisible());
        QVERIFY(screen->snackbar()->geometry().bottom() > screen->height() / 2);
        QTRY_VERIFY(!screen->snackbar()->isVisible());
        QCOMPARE(screen->snackbar()->text(), QString());
    }

    // For a screen reader the bar is an alert named by the message it shows, and a
    // message that replaces another one renames it.
    void transientMessageIsAnAlert() {
        Screen *screen = _stack->top();
        screen->showMessage(QStringLiteral("QX7D 2대를 찾았습니다."), 4000);
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(screen->snackbar());
        QCOMPARE(bar->role(), QAccessible::AlertMessage);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("QX7D 2대를 찾았습니다."));
        screen->showMessage(QStringLiteral("목록을 저장하지 못했습니다."), 4000);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("목록을 저장하지 못했습니다."));
    }

    void dialogCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected"); // invalid: none
        QTest::newRow("emphasised button") << "ok" << QVariant(QStringLiteral("yes"));
        QTest::newRow("other button") << "cancel" << QVariant(false);
        QTest::newRow("escape") << "escape" << QVariant();
        QTest::newRow("click outside") << "outside" << QVariant();
    }

    void dialogCloses() {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        auto *dialog = new ModalDialog(_stack->top(), QStringLiteral("목록에서 지우기"));
        dialog->setText(QStringLiteral("QX7D 을(를) 목록에서 지웁니다."));
        QPushButton *cancel = dialog->addButton(QStringLiteral("취소"), false);
        QPushButton *ok = dialog->addButton(QStringLiteral("지우기"), QStringLiteral("yes"), true);
        QPointer<ModalDialog> alive(dialog);
        auto result = dialog->run();
        QVERIFY(dialog->isVisible());
        QCOMPARE(ModalDialog::openOver(_window), dialog);
        if (how == "ok")
            QTest::mouseClick(ok, Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        const std::optional<QVariant> value = QCoro::waitFor(result);
        QCOMPARE(value.has_value(), expected.isValid());
        if (value)
            QCOMPARE(*value, expected);
        QTRY_VERIFY(!alive);
        // The screen under the dialog is untouched.
        QCOMPARE(_stack->count(), 1);
    }

    void fixedDialogIgnoresEscapeAndOutside() {
        auto *dialog = new ModalDialog(_stack->top(), QStringLiteral("QX7D을 찾는 중"));
        dialog->setDismissable(false);
        auto result = dialog->run();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!result.isReady());
        dialog->finish(QVariant(3));
        QCOMPARE(QCoro::waitFor(result), std::optional<QVariant>(QVariant(3)));
    }

    void dialogOverPushedScreenKeepsEscape() {
        auto *second = new Screen(QStringLiteral("기기"));
        _stack->push(second);
        auto *dialog = new ModalDialog(second, QStringLiteral("별명"));
        auto result = dialog->run();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(QCoro::waitFor(result), std::nullopt);
        QCOMPARE(_stack->top(), second); // Escape closed the dialog, not the screen
    }

    void tabStaysInDialog() {
        auto *dialog = new ModalDialog(_stack->top(), QStringLiteral("주소로 추가"));
        auto *field = new TextField(QStringLiteral("QX7D 주소"), QStringLiteral("192.168.0.80"));
        dialog->setContent(field);
        dialog->setInitialFocus(field);
        QPushButton *cancel = dialog->addButton(QStringLiteral("취소"), QVariant());
        QPushButton *add = dialog->addButton(QStringLiteral("추가"), QVariant(1), true);
        auto result = dialog->run();
        QCOMPARE(QApplication::focusWidget(), field->lineEdit());
        QList<QWidget *> seen;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        QCOMPARE(seen, (QList<QWidget *>{cancel, add, field->lineEdit()}));
        dialog->finish(std::nullopt);
        QCoro::waitFor(result);
    }

    void textFieldTakesHangulAndEnter() {
        TextField field(QStringLiteral("별명"), QStringLiteral("예: 1층 음향실"));
        field.show();
        field.setFocus();
        int submitted = 0;
        connect(&field, &TextField::submitted, this, [&] { ++submitted; });
        commitText(field.lineEdit(), QStringLiteral("1층 음향실"));
        QCOMPARE(field.text(), QStringLiteral("1층 음향실"));
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted, 1);
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("예: 1층 음향실"));
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
