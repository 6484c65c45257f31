// Renders the setup screen as a person sees it, against a simulated bridge, into PNG
// files under the build folder (screenshots/): the instructions, the form with a list,
// a failure and the stored state.

#include "screenshot_file.h"
#include "setup_fixture.h"

#include <QDir>

class TestSetupScreenshot : public QObject {
    Q_OBJECT

    std::unique_ptr<SetupFixture> f;

    void save(const QString &name) {
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
        // Let the layout follow the last change before drawing.
        QTest::qWait(50);
        QVERIFY(saveScreenshot(f->window.get(), name));
    }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    void init() {
        f = std::make_unique<SetupFixture>();
        QVERIFY(
            f->startSim({"--network", "우리집 Wi-Fi 2.4G", "--network", "Office 2.4G", "--network",
                         "카페 손님용 무료 와이파이 (2층)", "--router", "Office 2.4G"}));
    }

    void cleanup() { f.reset(); }

    void instructions() {
        f->open();
        save(QStringLiteral("setup-instructions.png"));
    }

    void formWithList() {
        f->open();
        QVERIFY(f->contact());
        commitText(f->passwordEdit(), QStringLiteral("pass word"));
        save(QStringLiteral("setup-form.png"));
    }

    void badMessage() {
        f->open();
        QVERIFY(f->contact());
        QVERIFY(f->choose(SetupPage::manualEntry));
        commitText(f->nameEdit(), QStringLiteral("공유기"));
        commitText(f->passwordEdit(), QStringLiteral("1234"));
        QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);
        QVERIFY(f->page->state().messageBad);
        save(QStringLiteral("setup-bad.png"));
    }

    void stored() {
        f->open();
        QVERIFY(f->contact());
        commitText(f->passwordEdit(), QStringLiteral("office-2024"));
        QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);
        QVERIFY(f->idle());
        QVERIFY(f->page->state().saved);
        save(QStringLiteral("setup-stored.png"));
    }
};

QTEST_MAIN(TestSetupScreenshot)
#include "tst_setup_screenshot.moc"
