#include "qx7d_app.h"
#include "shell/dialogs.h"
#include "shell/modal_dialog.h"
#include "shell/progress_dialog.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "shell/still_shown.h"
#include "stack_window.h"
#include "widgets/text_field.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

QPushButton *buttonLabelled(QWidget *dialog, const QString &label) {
    for (auto *b : dialog->findChildren<QPushButton *>())
        if (b->text() == label)
            return b;
    return nullptr;
}

// Closes the dialog open over the window the way a person would.
void closeBy(QWidget *window, const QString &how, const QString &acceptLabel) {
    ModalDialog *dialog = ModalDialog::openOver(window);
    QVERIFY(dialog);
    if (how == "accept")
        QTest::mouseClick(buttonLabelled(dialog, acceptLabel), Qt::LeftButton);
    else if (how == "cancel")
        QTest::mouseClick(buttonLabelled(dialog, QStringLiteral("취소")), Qt::LeftButton);
    else if (how == "enter")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else if (how == "escape")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
}

} // namespace

// The dialogs the screens ask with, and the guard a waiting screen tests.
class TestDialogs : public QObject {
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

    void confirm_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("accept") << "accept" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("click outside") << "outside" << false;
    }

    void confirm() {
        QFETCH(QString, how);
        auto answer = Dialogs::confirm(_stack->top(), QStringLiteral("목록에서 지우기"),
                                       QStringLiteral("QX7D 을(를) 목록에서 지웁니다."),
                                       QStringLiteral("취소"), QStringLiteral("지우기"));
        ModalDialog *dialog = ModalDialog::openOver(_window);
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("dialogTitle")));
        closeBy(_window, how, QStringLiteral("지우기"));
        QTEST(QCoro::waitFor(answer), "answer");
        QCOMPARE(_stack->count(), 1);
    }

    void askText_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("answer"); // invalid: none
        const QString typed = QStringLiteral("  192.168.0.80 ");
        QTest::newRow("accept button") << "accept" << typed << QVariant(typed);
        QTest::newRow("enter") << "enter" << typed << QVariant(typed);
        QTest::newRow("empty text") << "accept" << QString() << QVariant(QString());
        QTest::newRow("cancel") << "cancel" << typed << QVariant();
        QTest::newRow("escape") << "escape" << typed << QVariant();
        QTest::newRow("click outside") << "outside" << typed << QVariant();
    }

    void askText() {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QVariant, answer);
        TextQuestion q;
        q.title = QStringLiteral("주소로 추가");
        q.label = QStringLiteral("QX7D 주소");
        q.hint = QStringLiteral("192.168.0.80");
        q.text = QStringLiteral("지울 글");
        q.accept = QStringLiteral("추가");
        q.inputHints = Qt::ImhUrlCharactersOnly;
        q.maxLength = 64;
        auto result = Dialogs::askText(_stack->top(), q);

        // The field is focused at once, carries its label, hint, start text and hints.
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(edit);
        QCOMPARE(edit->accessibleName(), q.label);
        QCOMPARE(edit->placeholderText(), q.hint);
        QCOMPARE(edit->text(), q.text);
        QCOMPARE(edit->inputMethodHints(), Qt::ImhUrlCharactersOnly);
        QCOMPARE(edit->maxLength(), 64);
        edit->clear();
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(edit, &commit);

        closeBy(_window, how, QStringLiteral("추가"));
        const std::optional<QString> value = QCoro::waitFor(result);
        QCOMPARE(value.has_value(), answer.isValid());
        if (value)
            QCOMPARE(*value, answer.toString());
    }

    void progressDialogOnlyItsOwnerCloses() {
        auto *dialog =
            new ProgressDialog(_stack->top(), QStringLiteral("QX7D을 찾는 중"),
                               QStringLiteral("같은 공유기에 연결된 QX7D을 찾고 있습니다."));
        auto result = dialog->run();
        QVERIFY(dialog->findChildren<QPushButton *>().isEmpty());
        QCOMPARE(dialog->bar()->maximum(), 0); // moving, without a value

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!dialog->isClosed());

        dialog->setProgress(32.0 / 253.0);
        QVERIFY(dialog->bar()->maximum() > 0);
        QCOMPARE(dialog->bar()->value(), qRound(dialog->bar()->maximum() * 32.0 / 253.0));
        dialog->setProgress(1.0);
        QCOMPARE(dialog->bar()->value(), dialog->bar()->maximum());

        dialog->finish(QVariant(7));
        QCOMPARE(QCoro::waitFor(result), std::optional<QVariant>(QVariant(7)));
    }

    // Work that a dialog starts when it is made may end before the dialog is shown.
    void closedBeforeItRunsIsNeverShown() {
        auto *dialog = new ModalDialog(_stack->top(), QStringLiteral("QX7D을 찾는 중"));
        const QPointer<ModalDialog> alive(dialog);
        dialog->finish(QVariant(3));
        auto result = dialog->run();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(ModalDialog::openOver(_window), nullptr);
        QCOMPARE(QCoro::waitFor(result), std::optional<QVariant>(QVariant(3)));
        QTRY_VERIFY(!alive);
    }

    // A screen the stack has closed is not shown any more, although it still exists
    // until the event loop deletes it.
    void stillShownEndsWhenClosedNotWhenDeleted() {
        auto *screen = new Screen(QStringLiteral("기기"));
        _stack->push(screen);
        const StillShown shown(screen);
        const QPointer<Screen> exists(screen);
        QVERIFY(shown);
        _stack->pop();
        QVERIFY(exists);
        QVERIFY(!shown);
        QTRY_VERIFY(!exists);
        QVERIFY(!shown);
    }

    void stillShownOfDialog() {
        auto *dialog = new ModalDialog(_stack->top(), QStringLiteral("별명"));
        auto result = dialog->run();
        const StillShown shown(dialog);
        QVERIFY(shown);
        dialog->finish(std::nullopt);
        QVERIFY(!shown);
        QCoro::waitFor(result);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
