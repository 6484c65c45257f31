#include "home/home_device_card.h"
#include "qx7d_app.h"
#include "style/theme.h"
#include "widgets/list_row.h"
#include "widgets/message_card.h"
#include "widgets/password_field.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// The pieces the forms and lists are built of.
class TestFormWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    // A screen reader hears a scroll bar by a Korean name, not as a bare control.
    void scrollBarsHaveKoreanNames() {
        QScrollArea area;
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.show();
        QCOMPARE(area.verticalScrollBar()->accessibleName(), QStringLiteral("세로 스크롤"));
        QCOMPARE(area.horizontalScrollBar()->accessibleName(), QStringLiteral("가로 스크롤"));
    }

    void passwordFieldMasksUntilTheEyeIsPressed() {
        PasswordField field(QStringLiteral("비밀번호"));
        field.show();
        QLineEdit *edit = field.lineEdit();
        const auto sensitive = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->inputMethodHints() & sensitive, sensitive);
        QCOMPARE(field.eyeButton()->accessibleName(), QStringLiteral("비밀번호 보기"));

        QTest::mouseClick(field.eyeButton(), Qt::LeftButton);
        QVERIFY(field.isShown());
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(edit->inputMethodHints() & sensitive, sensitive);
        QCOMPARE(field.eyeButton()->accessibleName(), QStringLiteral("비밀번호 숨기기"));

        // Pressed through the accessibility interface, as a screen reader does.
        QAccessibleInterface *eye = QAccessible::queryAccessibleInterface(field.eyeButton());
        QVERIFY(eye && eye->actionInterface());
        QCOMPARE(eye->role(), QAccessible::Button);
        eye->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!field.isShown());
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    }

    void messageCardColours_data() {
        QTest::addColumn<bool>("bad");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        const auto &r = Theme::roles();
        QTest::newRow("bad") << true << r.errorContainer << r.onErrorContainer;
        QTest::newRow("not bad") << false << r.secondaryContainer << r.onSecondaryContainer;
    }

    void messageCardColours() {
        QFETCH(bool, bad);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        MessageCard card;
        card.resize(300, 80);
        card.setMessage(QStringLiteral("저장하지 못했습니다. 다시 해 주세요."), !bad);
        card.setMessage(QStringLiteral("저장하지 못했습니다. 다시 해 주세요."), bad);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QImage image = card.grab().toImage();
        QCOMPARE(image.pixelColor(card.width() / 2, 4), background);
        auto *label = card.findChild<QLabel *>();
        QCOMPARE(label->palette().color(QPalette::WindowText), text);
        QCOMPARE(card.isBad(), bad);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(read->text(QAccessible::Name), card.text());
    }

    // A message quoting a name that looks like markup shows the name as it is.
    void messageCardShowsMarkupAsText() {
        MessageCard card;
        const QString text =
            QStringLiteral("저장했습니다. QX7D이 \"<b>Hall</b> &amp;\" 에 연결합니다.");
        card.setMessage(text, false);
        auto *label = card.findChild<QLabel *>();
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(card.text(), text);
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), text);
    }

    // A card or row is a button for assistive technology: its press action does what a
    // click does.
    void pressableIsAButtonWithAPressAction() {
        auto device = std::make_shared<SavedDevice>();
        device->ip = QStringLiteral("192.168.0.23");
        device->name = QStringLiteral("B1");
        HomeDeviceCard card(device);
        ListRow row;
        row.setAccessibleName(QStringLiteral("공유기 바꾸기"));
        for (Pressable *p : {static_cast<Pressable *>(&card), static_cast<Pressable *>(&row)}) {
            p->show();
            QSignalSpy activated(p, &Pressable::activated);
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(p);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Button);
            QVERIFY(!a->text(QAccessible::Name).isEmpty());
            QVERIFY(a->actionInterface());
            QCOMPARE(a->actionInterface()->actionNames(),
                     QStringList{QAccessibleActionInterface::pressAction()});
            a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCOMPARE(activated.count(), 1);
            QTest::keyClick(p, Qt::Key_Return);
            QTest::keyClick(p, Qt::Key_Space);
            QTest::mouseClick(p, Qt::LeftButton);
            QCOMPARE(activated.count(), 4);
            // A press that ends outside does nothing.
            QTest::mousePress(p, Qt::LeftButton, {}, QPoint(2, 2));
            QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(-5, -5));
            QCOMPARE(activated.count(), 4);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(&card)->text(QAccessible::Name),
                 QStringLiteral("B1, 연결 안 됨"));
    }
};

QTEST_MAIN(TestFormWidgets)
#include "tst_form_widgets.moc"
