// The power sequence in the application, used by keyboard alone: the screen "전원 순서"
// opened from the home menu, editing the order and the pause, the runs with their
// progress view, questions and announcements, against several simulated bridges.
// Writes the screens' pictures into the build folder (screenshots/).

#include "clock_probe.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "link/qx7d.h"
#include "qx7d_app.h"
#include "registry/store_file.h"
#include "screenshot_file.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_host.h"
#include "sequence_bridges.h"
#include "sequence_screen/sequence_flow.h"
#include "sequence_screen/sequence_page.h"
#include "sequence_screen/sequence_run_page.h"
#include "shell/modal_dialog.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "shell/top_bar.h"
#include "temp_app_data.h"

#include <QAccessible>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace std::chrono_literals;
using State = SequenceRun::StepState;
using Phase = SequenceRun::Phase;

namespace {

QWidget *focused() {
    return QApplication::focusWidget();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(focused(), key, modifiers);
}

// Tabs (forwards) until the target has the focus; false when it never gets it.
bool tabTo(QWidget *target) {
    for (int i = 0; i < 30 && focused() != target; ++i)
        press(Qt::Key_Tab);
    return focused() == target;
}

QString accessibleName(QWidget *widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// What a screen reader reads for each row of a list.
QStringList rowNames(QListWidget *list) {
    QStringList names;
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface *row = view->child(i);
        if (row->role() == QAccessible::ListItem)
            names.append(row->text(QAccessible::Name));
    }
    return names;
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList kNicks{QStringLiteral("콘솔"), QStringLiteral("프로세서"),
                         QStringLiteral("앰프")};

} // namespace

class TestSequencePage : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<SequenceBridges> _bridges;
    std::unique_ptr<Qx7dApp> _app;
    // The announcements made as each step ended, as a screen reader got them.
    QStringList _announced;

    // One saved bridge per simulator, named rack-1 ... with the nicknames above; with
    // inSequence, all of them in the sequence in that order with the given pause, and
    // the entry unsaved (one no saved bridge answers to) second when there is one.
    void _start(const QList<QStringList> &sims, bool inSequence, const QByteArray &pause = "0.2",
                const QByteArray &unsaved = {}) {
        _bridges = std::make_unique<SequenceBridges>();
        QVERIFY(_bridges->start(sims));
        QList<SavedDevicePtr> devices;
        QByteArray entries;
        for (int i = 0; i < int(sims.size()); ++i) {
            auto d = std::make_shared<SavedDevice>();
            d->ip = _bridges->address(i);
            d->name = QStringLiteral("rack-%1").arg(i + 1);
            d->nick = kNicks.value(i);
            d->key = QStringLiteral("c0ffee00000%1").arg(i + 1);
            devices.append(d);
            entries +=
                (i ? "," : "") +
                QStringLiteral("{\"ip\":\"%1\",\"name\":\"%2\"}").arg(d->ip, d->name).toUtf8();
            if (i == 0 && !unsaved.isEmpty())
                entries += "," + unsaved;
        }
        QVERIFY(_appData->writeStore(StoreFile::encode(devices)));
        if (inSequence) {
            QFile file(SequenceFile::location());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"pause\":" + pause + ",\"bridges\":[" + entries + "]}");
        }
        _app = std::make_unique<Qx7dApp>();
        _app->window()->resize(420, 760);
        _app->show();
        QVERIFY(QTest::qWaitForWindowActive(_app->window()));
        QTRY_VERIFY(_app->sequence()->isLoaded());
        QCOMPARE(_app->sequence()->sequence().bridges.size(), inSequence ? sims.size() : 0);
        // Each step's end is announced on the screen on top; read it right after.
        connect(_app->sequence(), &SequenceHost::runStarted, this, [this](SequenceRun *run) {
            connect(run, &SequenceRun::stepChanged, this, [this, run](int index) {
                const State state = run->steps().at(index).state;
                if (state == State::Switching || state == State::Waiting || state == State::Stopped)
                    return;
                Snackbar *bar = _app->screens()->top()->snackbar();
                QAccessibleInterface *read = QAccessible::queryAccessibleInterface(bar);
                if (read->role() == QAccessible::AlertMessage && bar->isVisible())
                    _announced.append(read->text(QAccessible::Name));
            });
        });
    }

    // Chooses an item of the home menu the way a person does with the keyboard: Tab to
    // the menu button, Space, arrow keys, Enter.
    void _chooseFromHomeMenu(const QString &text) {
        QCOMPARE(_app->screens()->top(), _app->home());
        auto *menuButton = _app->home()->topBar()->findChild<QToolButton *>("menu");
        QVERIFY(tabTo(menuButton));
        bool chosen = false;
        QTimer::singleShot(50, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (int i = 0;
                 i < 10 && (!menu->activeAction() || menu->activeAction()->text() != text); ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            chosen = menu->activeAction() && menu->activeAction()->text() == text;
            QTest::keyClick(menu, Qt::Key_Return);
        });
        press(Qt::Key_Space);
        QTRY_VERIFY(chosen);
        // The menu has closed. A window system gives the keyboard back to the window
        // at once; the offscreen one, on a busy machine under Wine, not always.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        if (!_app->window()->isActiveWindow())
            _app->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_app->window()));
    }

    template <typename T> T *_top() const { return qobject_cast<T *>(_app->screens()->top()); }

    ModalDialog *_dialog() const { return ModalDialog::openOver(_app->window()); }

    QList<int> _powerCommands() const { return _bridges->commandOrder(); }

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        QAccessible::setActive(true);
    }

    void init() {
        _appData = std::make_unique<TempAppData>();
        QVERIFY(_appData->isValid());
        _announced.clear();
    }

    void cleanup() {
        _app.reset();
        _bridges.reset();
        _appData.reset();
        ClockProbe::reset();
    }

    // The pause is written as the other screens write seconds: no space, no needless
    // decimal; a step of the arrow key and a typed value are written so too.
    void pauseText_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("afterUp"); // one step up: half a second
        QTest::newRow("whole seconds") << QByteArray("3") << "3초"
                                       << "3.5초";
        QTest::newRow("half a second") << QByteArray("0.5") << "0.5초"
                                       << "1초";
        QTest::newRow("none") << QByteArray("0") << "0초"
                              << "0.5초";
        QTest::newRow("the longest") << QByteArray("60") << "60초"
                                     << "60초";
    }

    void pauseText() {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        QFETCH(QString, afterUp);
        _start({{"--power", "off"}}, true, file);
        _chooseFromHomeMenu(QStringLiteral("전원 순서"));
        auto *page = _top<SequencePage>();
        QVERIFY(page);
        auto *pause = page->findChild<QDoubleSpinBox *>("sequencePause");
        QVERIFY(pause);
        QCOMPARE(pause->text(), shown);
        QVERIFY(tabTo(pause));
        press(Qt::Key_Up);
        QCOMPARE(pause->text(), afterUp);
        // Typed over: the number alone, the unit added.
        pause->selectAll();
        for (const QChar c : QStringLiteral("2.5"))
            QTest::keyClick(pause, c.toLatin1());
        press(Qt::Key_Return);
        QCOMPARE(pause->value(), 2.5);
        QCOMPARE(pause->text(), QStringLiteral("2.5초"));
        QTRY_COMPARE(_app->sequence()->sequence().pause, std::chrono::milliseconds(2500));
    }

    // Adding, moving and removing bridges and setting the pause, by keyboard alone
    // (the up button also by pointer), each change in the file at once.
    void editByKeyboard() {
        _start({{"--power", "off"}, {"--power", "off"}, {"--power", "off"}}, false);
        _chooseFromHomeMenu(QStringLiteral("전원 순서"));
        auto *page = _top<SequencePage>();
        QVERIFY(page);
        QCOMPARE(page->topBar()->title(), QStringLiteral("전원 순서"));
        auto *add = page->findChild<QToolButton *>("sequenceAdd");
        auto *up = page->findChild<QToolButton *>("sequenceUp");
        auto *list = page->findChild<QListWidget *>("sequenceList");
        auto *pause = page->findChild<QDoubleSpinBox *>("sequencePause");
        auto *on = page->findChild<QPushButton *>("sequenceOn");
        auto *off = page->findChild<QPushButton *>("sequenceOff");
        const QList<QPair<QWidget *, QString>> names{
            {add, "기기 추가"},
            {up, "위로 옮기기"},
            {page->findChild<QToolButton *>("sequenceDown"), "아래로 옮기기"},
            {page->findChild<QToolButton *>("sequenceRemove"), "순서에서 빼기"},
            {list, "전원 순서 목록"},
            {pause, "기기 사이 대기 시간, 초"},
            {on, "전체 켜기"},
            {off, "전체 끄기"}};
        for (const auto &[widget, name] : names) {
            QVERIFY2(widget, qPrintable(name));
            QCOMPARE(accessibleName(widget), name);
        }
        // Empty: the focus starts on "기기 추가" (once the menu has given it back), and
        // there is nothing to switch.
        QTRY_COMPARE(focused(), add);
        QVERIFY(!on->isEnabled() && !off->isEnabled());

        // All three, checked with Space, added with Enter.
        press(Qt::Key_Space);
        QTRY_VERIFY(_dialog());
        auto *candidates = _dialog()->findChild<QListWidget *>("sequenceCandidates");
        QCOMPARE(focused(), candidates);
        QCOMPARE(accessibleName(candidates), QStringLiteral("저장된 기기"));
        for (int i = 0; i < 3; ++i) {
            press(Qt::Key_Space);
            if (i < 2)
                press(Qt::Key_Down);
        }
        press(Qt::Key_Return);
        QTRY_COMPARE(list->count(), 3);
        QTRY_VERIFY(!_dialog());
        QCOMPARE(focused(), list);
        QCOMPARE(list->currentRow(), 2);
        QCOMPARE(rowNames(list),
                 (QStringList{QStringLiteral("1번, 콘솔, ") + _bridges->address(0),
                              QStringLiteral("2번, 프로세서, ") + _bridges->address(1),
                              QStringLiteral("3번, 앰프, ") + _bridges->address(2)}));

        // Ctrl+Up moves the amplifier up; Down and Delete take the processor out.
        press(Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(list->currentRow(), 1);
        press(Qt::Key_Down);
        press(Qt::Key_Delete);
        const auto entry = [this](int i) {
            return QStringLiteral("{\"ip\":\"%1\",\"name\":\"rack-%2\"}")
                .arg(_bridges->address(i))
                .arg(i + 1)
                .toUtf8();
        };
        QTRY_COMPARE(fileBytes(SequenceFile::location()),
                     "{\"pause\":3,\"bridges\":[" + entry(0) + "," + entry(2) + "]}");
        QCOMPARE(rowNames(list),
                 (QStringList{QStringLiteral("1번, 콘솔, ") + _bridges->address(0),
                              QStringLiteral("2번, 앰프, ") + _bridges->address(2)}));

        // The pointer: the amplifier, chosen, goes up with the button.
        list->setCurrentRow(1);
        QTest::mouseClick(up, Qt::LeftButton);
        QTRY_COMPARE(fileBytes(SequenceFile::location()),
                     "{\"pause\":3,\"bridges\":[" + entry(2) + "," + entry(0) + "]}");

        // The pause: 3 s down in half seconds to 1.5 s.
        QVERIFY(tabTo(pause));
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Down);
        QCOMPARE(pause->value(), 1.5);
        QTRY_COMPARE(fileBytes(SequenceFile::location()),
                     "{\"pause\":1.5,\"bridges\":[" + entry(2) + "," + entry(0) + "]}");
        QVERIFY(on->isEnabled() && off->isEnabled());
        QVERIFY(tabTo(on));

        QVERIFY(saveScreenshot(_app->window(), QStringLiteral("sequence.png")));
        // Nothing was switched by editing.
        QCOMPARE(_powerCommands(), QList<int>{});
    }

    // A step that is not confirmed asks; the answer, given by keyboard, does what it says.
    // An entry of the file that no saved bridge answers to stays where it is, shown as
    // "목록에 없음", through loading and other edits; it leaves the file only when taken
    // out here. A run switches the saved bridges and passes over it.
    void unsavedEntryStaysUntilTakenOut() {
        const QByteArray unsaved = R"({"ip":"127.0.0.21:18001","name":"desk"})";
        _start({{"--power", "off"}, {"--power", "off"}}, true, "0.2", unsaved);
        const auto entry = [this](int i) {
            return QStringLiteral("{\"ip\":\"%1\",\"name\":\"rack-%2\"}")
                .arg(_bridges->address(i))
                .arg(i + 1)
                .toUtf8();
        };
        const QByteArray loaded =
            "{\"pause\":0.2,\"bridges\":[" + entry(0) + "," + unsaved + "," + entry(1) + "]}";
        QCOMPARE(fileBytes(SequenceFile::location()), loaded);
        _chooseFromHomeMenu(QStringLiteral("전원 순서"));
        auto *page = _top<SequencePage>();
        QVERIFY(page);
        auto *list = page->findChild<QListWidget *>("sequenceList");
        QCOMPARE(rowNames(list),
                 (QStringList{QStringLiteral("1번, 콘솔, ") + _bridges->address(0),
                              QStringLiteral("2번, desk, 127.0.0.21:18001, 목록에 없음"),
                              QStringLiteral("3번, 프로세서, ") + _bridges->address(1)}));
        QCOMPARE(fileBytes(SequenceFile::location()), loaded);

        // Another edit keeps it.
        auto *pause = page->findChild<QDoubleSpinBox *>("sequencePause");
        QVERIFY(tabTo(pause));
        press(Qt::Key_Up);
        QTRY_COMPARE(fileBytes(SequenceFile::location()), "{\"pause\":0.7,\"bridges\":[" +
                                                              entry(0) + "," + unsaved + "," +
                                                              entry(1) + "]}");

        // A run has the two saved bridges.
        SequenceRun *run = _app->sequence()->start(true);
        QVERIFY(run);
        QCOMPARE(run->steps().size(), 2);
        run->stop();

        // Taken out with Delete, it leaves the file.
        QVERIFY(tabTo(list));
        list->setCurrentRow(1);
        press(Qt::Key_Delete);
        QTRY_COMPARE(fileBytes(SequenceFile::location()),
                     "{\"pause\":0.7,\"bridges\":[" + entry(0) + "," + entry(1) + "]}");
        QCOMPARE(rowNames(list),
                 (QStringList{QStringLiteral("1번, 콘솔, ") + _bridges->address(0),
                              QStringLiteral("2번, 프로세서, ") + _bridges->address(1)}));
    }

    void notConfirmedAsks_data() {
        QTest::addColumn<QList<int>>("backtabs"); // per question: 0 try again, 1 skip, 2 stop
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<int>("secondCommands");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<QString>("headline");
        QTest::newRow("skip") << QList<int>{1}
                              << QList<State>{State::Confirmed, State::Skipped, State::Confirmed}
                              << 1
                              << QStringList{"1/3 콘솔: 켜짐 확인", "2/3 프로세서: 확인 안 됨",
                                             "2/3 프로세서: 건너뜀", "3/3 앰프: 켜짐 확인"}
                              << "마쳤습니다. 건너뛴 기기 1대";
        QTest::newRow("try again, then stop")
            << QList<int>{0, 2}
            << QList<State>{State::Confirmed, State::NotConfirmed, State::Waiting} << 2
            << QStringList{"1/3 콘솔: 켜짐 확인", "2/3 프로세서: 확인 안 됨",
                           "2/3 프로세서: 확인 안 됨"}
            << "중지했습니다.";
    }
    void notConfirmedAsks() {
        QFETCH(QList<int>, backtabs);
        QFETCH(QList<State>, states);
        QFETCH(int, secondCommands);
        QFETCH(QStringList, announced);
        QFETCH(QString, headline);
        _start({{"--power", "off", "--power-delay", "100"},
                QStringList{"--power", "off"} + SequenceBridges::fixedStatus(4),
                {"--power", "off", "--power-delay", "100"}},
               true);
        _chooseFromHomeMenu(QStringLiteral("전원 순서"));
        QVERIFY(_top<SequencePage>());
        QVERIFY(tabTo(_top<SequencePage>()->findChild<QPushButton *>("sequenceOn")));
        press(Qt::Key_Space);
        auto *progress = _top<SequenceRunPage>();
        QVERIFY(progress);
        SequenceRun *run = progress->run();
        QVERIFY(run);
        QCOMPARE(progress->topBar()->title(), QStringLiteral("전체 켜기"));
        auto *stop = progress->findChild<QPushButton *>("sequenceStop");
        QCOMPARE(focused(), stop);
        QCOMPARE(accessibleName(stop), QStringLiteral("중지"));

        for (int question = 0; question < backtabs.size(); ++question) {
            // The processor was ordered on; its limit passes on the clock.
            QTRY_VERIFY_WITH_TIMEOUT(
                run->current() == 1 && run->steps().at(1).attempts == question + 1, 20000);
            QCOMPARE(_bridges->count(1, "SWPZ"), question + 1);
            ClockProbe::advance(run->settings().stepLimit);
            QTRY_VERIFY_WITH_TIMEOUT(_dialog(), 10000);
            ModalDialog *dialog = _dialog();
            QCOMPARE(dialog->objectName(), QStringLiteral("sequenceQuestion"));
            QStringList texts;
            for (QLabel *label : dialog->findChildren<QLabel *>())
                texts.append(label->text());
            QVERIFY2(
                texts.contains(QStringLiteral("프로세서의 전원이 10초 안에 켜지지 않았습니다.")),
                qPrintable(texts.join(u'|')));
            QCOMPARE(qobject_cast<QPushButton *>(focused())->text(), QStringLiteral("다시 시도"));
            for (int i = 0; i < backtabs[question]; ++i)
                press(Qt::Key_Backtab, Qt::ShiftModifier);
            const QString chosen = qobject_cast<QPushButton *>(focused())->text();
            QCOMPARE(chosen, (QStringList{"다시 시도", "건너뛰기", "중지"}).at(backtabs[question]));
            // Escape does not dismiss the question.
            press(Qt::Key_Escape);
            QCOMPARE(_dialog(), dialog);
            press(Qt::Key_Space);
            QTRY_VERIFY(!_dialog());
        }
        QTRY_VERIFY_WITH_TIMEOUT(run->hasEnded(), 20000);
        QList<State> actual;
        for (const auto &step : run->steps())
            actual.append(step.state);
        QCOMPARE(actual, states);
        QCOMPARE(_bridges->count(1, "SWPZ"), secondCommands);
        QCOMPARE(_announced, announced);
        auto *headlineLabel = progress->findChild<QLabel *>("sequenceHeadline");
        QCOMPARE(headlineLabel->text(), headline);
        // The end is not told again in a message under the headline that says it: the
        // message left is the last step's. The rows say how each step ended.
        QCOMPARE(progress->snackbar()->text(), announced.last());
        QVERIFY(progress->snackbar()->text() != headline);
        auto *steps = progress->findChild<QListWidget *>("sequenceSteps");
        QCOMPARE(accessibleName(steps), QStringLiteral("기기별 진행 상황"));
        const QStringList rows = rowNames(steps);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[0].startsWith(QStringLiteral("1/3, 콘솔, ") + _bridges->address(0) +
                                    QStringLiteral(", 켜짐 확인, ")),
                 qPrintable(rows[0]));
        QVERIFY2(rows[0].endsWith(QStringLiteral("초")), qPrintable(rows[0]));
        // Stop had the focus and is gone: the focus is on "닫기", which closes the view.
        auto *close = progress->findChild<QPushButton *>("sequenceClose");
        QCOMPARE(focused(), close);
        press(Qt::Key_Space);
        QTRY_VERIFY(_top<SequencePage>());
    }

    // Off asks first, naming how many bridges go off; stopped during the pause, nothing
    // more is sent.
    void offAsksAndStopsDuringThePause() {
        _start({{"--power", "on", "--power-delay", "50"},
                {"--power", "on", "--power-delay", "50"},
                {"--power", "on", "--power-delay", "50"}},
               true, "30");
        _chooseFromHomeMenu(QStringLiteral("전체 끄기"));
        QTRY_VERIFY(_dialog());
        bool namesCount = false;
        for (QLabel *label : _dialog()->findChildren<QLabel *>())
            namesCount |= label->text().contains(QStringLiteral("3대"));
        QVERIFY(namesCount);
        // Escape: nothing happens.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!_dialog());
        QCOMPARE(_app->sequence()->run(), nullptr);

        _chooseFromHomeMenu(QStringLiteral("전체 끄기"));
        QTRY_VERIFY(_dialog());
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(qobject_cast<QPushButton *>(focused())->text(), QStringLiteral("끄기"));
        press(Qt::Key_Space);
        QTRY_VERIFY(_top<SequenceRunPage>());
        SequenceRun *run = _top<SequenceRunPage>()->run();
        QVERIFY(run && !run->switchesOn());
        QTRY_VERIFY_WITH_TIMEOUT(run->phase() == Phase::Pausing, 20000);
        QCOMPARE(_announced, QStringList{"1/3 앰프: 꺼짐 확인"});
        QCOMPARE(_top<SequenceRunPage>()->findChild<QLabel *>("sequenceHeadline")->text(),
                 QStringLiteral("다음 기기까지 30초 기다리는 중"));
        QCOMPARE(focused()->objectName(), QStringLiteral("sequenceStop"));
        press(Qt::Key_Space);
        QCOMPARE(run->phase(), Phase::Stopped);
        // The pause would be over by now.
        ClockProbe::advance(30s);
        QTest::qWait(500);
        QCOMPARE(_powerCommands(), QList<int>{2});
        QCOMPARE(_top<SequenceRunPage>()->findChild<QLabel *>("sequenceHeadline")->text(),
                 QStringLiteral("중지했습니다."));
    }

    // The run goes on while the person moves between screens, and the home screen keeps
    // polling meanwhile; a button on the home screen leads back to the run.
    void runGoesOnBetweenScreens() {
        _start({{"--power", "off", "--power-delay", "100"},
                {"--power", "off", "--power-delay", "100"}},
               true, "20");
        _chooseFromHomeMenu(QStringLiteral("전체 켜기"));
        QTRY_VERIFY(_top<SequenceRunPage>());
        SequenceRun *run = _top<SequenceRunPage>()->run();
        auto *running = _app->home()->topBar()->findChild<QToolButton *>("sequenceRunning");
        QVERIFY(running);
        QCOMPARE(accessibleName(running), QStringLiteral("전원 순서 진행 중"));
        // Back to the home screen with Escape.
        press(Qt::Key_Escape);
        QTRY_COMPARE(_app->screens()->top(), _app->home());
        QVERIFY(running->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(run->phase() == Phase::Pausing, 20000);
        // Announced on the screen on top, now the home screen.
        QCOMPARE(_announced, QStringList{"1/2 콘솔: 켜짐 확인"});
        const int batches = HomePageProbe(_app->home()).batches();
        QTRY_VERIFY_WITH_TIMEOUT(HomePageProbe(_app->home()).batches() > batches, 10000);
        ClockProbe::advance(20s);
        QTRY_VERIFY_WITH_TIMEOUT(run->hasEnded(), 20000);
        QVERIFY(run->allConfirmed());
        QVERIFY(!running->isVisible());
        QCOMPARE(_powerCommands(), (QList<int>{0, 1}));
        QCOMPARE(_app->home()->snackbar()->text(), QStringLiteral("모두 켜졌습니다."));
    }

    // A picture of a run under way: one bridge confirmed off, one already off, one
    // turning off.
    void runPicture() {
        _start({{"--power", "on", "--power-delay", "60000"},
                {"--power", "off"},
                {"--power", "on", "--power-delay", "100"}},
               true, "0.5");
        _chooseFromHomeMenu(QStringLiteral("전원 순서"));
        QVERIFY(_top<SequencePage>());
        QVERIFY(tabTo(_top<SequencePage>()->findChild<QPushButton *>("sequenceOff")));
        press(Qt::Key_Space);
        QTRY_VERIFY(_dialog());
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        press(Qt::Key_Space);
        QTRY_VERIFY(_top<SequenceRunPage>());
        SequenceRun *run = _top<SequenceRunPage>()->run();
        // Long enough into the last step for its time to show.
        QTRY_VERIFY_WITH_TIMEOUT(run->current() == 2 && run->stepElapsed(2) >= 1500ms, 20000);
        QCOMPARE(run->steps().at(0).state, State::Confirmed);
        QCOMPARE(run->steps().at(1).state, State::AlreadySo);
        QCOMPARE(run->steps().at(2).state, State::Switching);
        QVERIFY(saveScreenshot(_app->window(), QStringLiteral("sequence-run.png")));
        press(Qt::Key_Space); // 중지
        QVERIFY(run->hasEnded());
    }
};

QTEST_MAIN(TestSequencePage)
#include "tst_sequence_page.moc"
