// The Wi-Fi setup screen against simulated bridges: its situations, its failures, the
// choice of network, new surveys, the messages of a save, and leaving while it waits.

#include "home/home_empty_view.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "setup_fixture.h"
#include "widgets/busy_spinner.h"
#include "widgets/message_card.h"

#include <QCoroTask>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// What the simulator lists unless told otherwise.
const QStringList kNetworks{"QX7D-Home", "Office 2.4G", "Cafe-5G"};

const QString kNoAnswerNew = QStringLiteral(
    "QX7D이 응답하지 않습니다. 이 기기의 Wi-Fi가 QX7D-XXXX에 연결돼 있는지 확인해 주세요.");
const QString kNoAnswerChange = QStringLiteral("QX7D이 응답하지 않습니다.");
const QString kNoList = QStringLiteral("공유기 목록을 읽지 못했습니다. 이름을 직접 입력해 "
                                       "주세요. (QX7D 프로그램 0.2.5 이상에서 목록이 나옵니다)");
const QString kRescanning = QStringLiteral("주변 공유기를 다시 찾는 중…");
const QString kRescanFailed = QStringLiteral("다시 찾지 못했습니다. 잠시 뒤 다시 눌러 주세요.");
const QString kSaving = QStringLiteral("저장하는 중…");
const QString kSaveFailed = QStringLiteral("저장하지 못했습니다. 다시 해 주세요.");

enum class Operation { Connect, Rescan, Save };
enum class Leaving { Popped, Destroyed };

// Keeps a closed screen from being deleted, so that a test can look at it afterwards.
class KeepAlive : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override {
        return event->type() == QEvent::DeferredDelete;
    }
};

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Leaving)

class TestSetupPage : public QObject {
    Q_OBJECT

    std::unique_ptr<SetupFixture> f;

    // What the screen shows besides the message card, as the names of its blocks.
    QStringList shownBlocks() const {
        SetupPageProbe p = f->probe();
        QStringList blocks;
        if (f->visible(p.instructions()))
            blocks << "instructions";
        if (f->visible(p.spinner()))
            blocks << "spinner";
        if (f->visible(p.form()))
            blocks << "form";
        if (f->visible(p.homeButton()))
            blocks << "home";
        return blocks;
    }

    std::optional<QString> shownMessage() const {
        MessageCard *card = f->probe().message();
        if (!f->visible(card))
            return std::nullopt;
        return card->text();
    }

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        SetupPage::rescanPause = 150ms;
    }

    void init() { f = std::make_unique<SetupFixture>(); }

    void cleanup() { f.reset(); }

    // The application's home screen opens the screen in new-bridge mode, from its menu
    // item and from the button of its empty view.
    void openedFromTheHomeScreen_data() {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("menu item") << true;
        QTest::newRow("empty view") << false;
    }

    void openedFromTheHomeScreen() {
        QFETCH(bool, fromMenu);
        QTemporaryDir appData;
        qputenv("APPDATA", appData.path().toUtf8());
        qputenv("QX7D_SETUP_ADDRESS", QStringLiteral("127.0.0.1:%1").arg(unusedPort()).toUtf8());
        Qx7dApp app;
        app.show();
        HomePage *home = app.home();
        QTRY_VERIFY(home->state().loaded);
        if (fromMenu) {
            QMenu *menu = home->topBar()->menu();
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("새 기기 공유기 설정"));
            menu->actions().first()->trigger();
        } else {
            QPushButton *setup = HomePageProbe(home).emptyView()->setupButton();
            QVERIFY(setup->isVisibleTo(home));
            QTest::mouseClick(setup, Qt::LeftButton);
        }
        auto *page = qobject_cast<SetupPage *>(app.screens()->top());
        QVERIFY(page);
        QVERIFY(page->isNewBridge());
        QCOMPARE(page->topBar()->title(), QStringLiteral("새 기기 공유기 설정"));
        QVERIFY(!page->state().busy);
        app.screens()->pop();
        QCOMPARE(app.screens()->top(), home);
    }

    void newBridgeWaitsForTheUser() {
        QVERIFY(f->startSim());
        SetupPage *page = f->open();
        QCOMPARE(page->topBar()->title(), QStringLiteral("새 기기 공유기 설정"));
        QCOMPARE(shownBlocks(), QStringList{"instructions"});
        QCOMPARE(shownMessage(), std::nullopt);
        QPushButton *next = f->probe().instructions()->nextButton();
        QCOMPARE(next->text(), QStringLiteral("다음"));
        QVERIFY(next->isEnabled());
        QCOMPARE(f->probe().instructions()->steps()->text(),
                 QStringLiteral("1. QX7D의 SW2 버튼을 5초 누릅니다.\n"
                                "    빨간 DATA 불이 빠르게 깜빡이면 설정 모드입니다.\n\n"
                                "2. 이 기기의 Wi-Fi 설정에서 \"QX7D-\" 으로 시작하는 Wi-Fi에 "
                                "연결합니다.\n"
                                "    비밀번호는 없습니다. \"인터넷 없음\"이라고 나와도 그대로 "
                                "둡니다.\n\n"
                                "3. 이 화면으로 돌아와 아래 \"다음\"을 누릅니다."));
        QTest::qWait(300);
        QCOMPARE(f->log.commands(), QStringList());
    }

    void newBridgeContactsOnNext() {
        QVERIFY(f->startSim({"--router", "Cafe-5G"}));
        SetupPage *page = f->open();
        QPushButton *next = f->probe().instructions()->nextButton();
        QTest::mouseClick(next, Qt::LeftButton);
        // Contacting: the instructions stay, the button is held back.
        QVERIFY(page->state().busy);
        QCOMPARE(shownBlocks(), QStringList{"instructions"});
        QVERIFY(!next->isEnabled());
        QCOMPARE(next->text(), QStringLiteral("확인하는 중…"));

        QVERIFY(f->idle());
        QVERIFY(page->state().contacted);
        QCOMPARE(shownBlocks(), QStringList{"form"});
        QCOMPARE(shownMessage(), std::nullopt);
        QCOMPARE(page->state().networks, kNetworks);
        QCOMPARE(page->state().selected, QStringLiteral("Cafe-5G"));
        QCOMPARE(f->picker()->currentText(), QStringLiteral("Cafe-5G"));
        QCOMPARE(f->log.commands(), contactCommands(3));
        const auto entries = f->log.entries();
        QVERIFY(entries);
        for (const SimRequestLog::Entry &entry : *entries)
            QCOMPARE(entry.bridge, f->address);
    }

    void changeOfNetworkStartsAtOnce() {
        QVERIFY(f->startSim());
        SetupPage *page = f->open(f->address);
        QCOMPARE(page->topBar()->title(), QStringLiteral("공유기 바꾸기"));
        QVERIFY(page->state().busy);
        QCOMPARE(shownBlocks(), QStringList{"spinner"});
        QCOMPARE(f->probe().instructions(), nullptr);
        QVERIFY(f->idle());
        QCOMPARE(shownBlocks(), QStringList{"form"});
        QCOMPARE(page->state().selected, QStringLiteral("QX7D-Home"));
        QCOMPARE(f->log.commands(), contactCommands(3));
    }

    void noVersionAnswer_data() {
        QTest::addColumn<bool>("newBridge");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("new bridge") << true << kNoAnswerNew << QStringList{"instructions"};
        QTest::newRow("change of network") << false << kNoAnswerChange << QStringList();
    }

    void noVersionAnswer() {
        QFETCH(bool, newBridge);
        QFETCH(QString, text);
        QFETCH(QStringList, blocks);
        const quint16 port = unusedPort();
        f->address = QStringLiteral("127.0.0.1:%1").arg(port);
        SetupPage *page = f->open(newBridge ? std::nullopt : std::optional(f->address));
        if (newBridge)
            QTest::mouseClick(f->probe().instructions()->nextButton(), Qt::LeftButton);
        QVERIFY(f->idle());
        QVERIFY(!page->state().contacted);
        QCOMPARE(shownBlocks(), blocks);
        QCOMPARE(shownMessage(), text);
        QVERIFY(page->state().messageBad);
        QCOMPARE(f->probe().message()->isBad(), true);
        if (!newBridge)
            return;
        // "다음" tries again, and reaches the bridge once it is there.
        QPushButton *next = f->probe().instructions()->nextButton();
        QVERIFY(next->isEnabled());
        QCOMPARE(next->text(), QStringLiteral("다음"));
        QVERIFY(f->startSim({}, port));
        QVERIFY(f->contact());
        QCOMPARE(shownBlocks(), QStringList{"form"});
        QCOMPARE(shownMessage(), std::nullopt);
    }

    void preselection_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("networks");
        QTest::addColumn<QString>("selected"); // empty: manual entry
        QTest::newRow("stored and listed")
            << QStringList{"--router", "Office 2.4G"} << kNetworks << "Office 2.4G";
        QTest::newRow("stored, not listed")
            << QStringList{"--router", "Elsewhere"} << kNetworks << "QX7D-Home";
        QTest::newRow("none stored") << QStringList() << kNetworks << "QX7D-Home";
        const QString longName = QStringLiteral("한글 이름이 아주 긴 공유기 네트워크"); // 48 bytes
        QTest::newRow("Hangul and long names")
            << QStringList{"--network", "우리집", "--network", longName, "--router", longName}
            << QStringList{"우리집", longName} << longName;
        QTest::newRow("empty list") << QStringList{"--networks", ""} << QStringList() << "";
    }

    void preselection() {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, networks);
        QFETCH(QString, selected);
        QVERIFY(f->startSim(simArguments));
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        QCOMPARE(page->state().networks, networks);
        const QString value = selected.isEmpty() ? SetupPage::manualEntry : selected;
        QCOMPARE(page->state().selected, value);
        QCOMPARE(f->picker()->value(), value);
        // One item per network in order, then manual entry.
        QCOMPARE(f->picker()->count(), networks.size() + 1);
        for (int i = 0; i < networks.size(); ++i)
            QCOMPARE(f->picker()->itemData(i).toString(), networks[i]);
        QCOMPARE(f->picker()->itemText(networks.size()), QStringLiteral("직접 입력…"));
        QCOMPARE(f->picker()->itemData(networks.size()).toString(), SetupPage::manualEntry);
        QCOMPARE(f->visible(f->form()->nameField()), selected.isEmpty());
        QCOMPARE(shownMessage(), std::nullopt);
    }

    void listNotReadable() {
        QVERIFY(f->startSim({"--status-504", "SR@L*", "--router", "QX7D-Home"}));
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        QCOMPARE(shownBlocks(), QStringList{"form"});
        QCOMPARE(page->state().networks, QStringList());
        QCOMPARE(page->state().selected, SetupPage::manualEntry);
        QVERIFY(f->visible(f->form()->nameField()));
        QCOMPARE(shownMessage(), kNoList);
        QVERIFY(page->state().messageBad);
        QCOMPARE(f->log.commands(), (QStringList{"SR@VZ", "SR@L0Z", "SR@WZ"}));
    }

    // Manual entry shows the name field, and only manual entry does.
    void choosingAnItem() {
        QVERIFY(f->startSim());
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        QVERIFY(!f->visible(f->form()->nameField()));
        // One choice, one redraw.
        const int before = f->probe().redraws();
        QTest::keyClick(f->picker(), Qt::Key_End);
        QCOMPARE(page->state().selected, SetupPage::manualEntry);
        QVERIFY(f->visible(f->form()->nameField()));
        QCOMPARE(f->probe().redraws(), before + 1);
        QVERIFY(f->choose(QStringLiteral("Cafe-5G")));
        QVERIFY(!f->visible(f->form()->nameField()));
        QCOMPARE(page->state().selected, QStringLiteral("Cafe-5G"));
    }

    // While busy, what starts an operation is held back; the fields stay editable and
    // Enter in the password field does nothing.
    void busyHoldsBackTheControls_data() {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("rescan") << Operation::Rescan;
        QTest::newRow("save") << Operation::Save;
    }

    void busyHoldsBackTheControls() {
        QFETCH(Operation, operation);
        QVERIFY(f->startSim());
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        QVERIFY(f->choose(SetupPage::manualEntry));
        commitText(f->nameEdit(), QStringLiteral("Hall"));
        commitText(f->passwordEdit(), QStringLiteral("password1"));
        const qsizetype sent = f->log.commands().size();
        if (operation == Operation::Rescan)
            QTest::mouseClick(f->form()->refreshButton(), Qt::LeftButton);
        else
            QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);

        QVERIFY(page->state().busy);
        QCOMPARE(shownBlocks(), QStringList{"form"});
        QCOMPARE(shownMessage(), operation == Operation::Rescan ? kRescanning : kSaving);
        QVERIFY(!page->state().messageBad);
        QVERIFY(!f->picker()->isEnabled());
        QVERIFY(!f->form()->refreshButton()->isEnabled());
        QVERIFY(!f->form()->saveButton()->isEnabled());
        QCOMPARE(f->form()->saveButton()->text(), QStringLiteral("잠시만요…"));
        QVERIFY(f->nameEdit()->isEnabled() && !f->nameEdit()->isReadOnly());
        QVERIFY(f->passwordEdit()->isEnabled() && !f->passwordEdit()->isReadOnly());
        commitText(f->passwordEdit(), QStringLiteral("2"));
        QTest::keyClick(f->passwordEdit(), Qt::Key_Return);
        QVERIFY(f->idle());

        const QStringList after = f->log.commands().mid(sent);
        if (operation == Operation::Rescan) {
            // No save slipped in while the survey ran.
            QCOMPARE(after, (QStringList{"SW@FZ", "SR@L0Z", "SR@L0Z", "SR@L1Z", "SR@L2Z"}));
            QVERIFY(f->picker()->isEnabled());
            QVERIFY(f->form()->refreshButton()->isEnabled());
            QCOMPARE(f->form()->saveButton()->text(), QStringLiteral("저장하고 연결"));
        } else {
            QCOMPARE(after, QStringList{saveCommand("Hall", "password1")});
        }
        QCOMPARE(f->passwordEdit()->text(), QStringLiteral("password12"));
    }

    // After a new survey: a network still listed stays chosen, and so do manual entry
    // and the typed name; a network no longer listed gives way to the first one, or to
    // manual entry when nothing is listed.
    void rescanKeepsOrMovesTheChoice_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("choice"); // empty: manual entry with a typed name
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("selected"); // empty: manual entry
        const QStringList moved{"Lobby", "Cafe-5G"};
        QTest::newRow("still listed") << kNetworks << "Cafe-5G" << moved << "Cafe-5G";
        QTest::newRow("no longer listed") << kNetworks << "Office 2.4G" << moved << "Lobby";
        QTest::newRow("manual entry") << kNetworks << "" << moved << "";
        QTest::newRow("manual entry, same list") << kNetworks << "" << kNetworks << "";
        QTest::newRow("nothing listed any more") << kNetworks << "QX7D-Home" << QStringList() << "";
        QTest::newRow("first list empty") << QStringList() << "" << moved << "";
    }

    void rescanKeepsOrMovesTheChoice() {
        QFETCH(QStringList, before);
        QFETCH(QString, choice);
        QFETCH(QStringList, after);
        QFETCH(QString, selected);
        auto listArguments = [](const QStringList &names) {
            if (names.isEmpty())
                return QStringList{"--networks", ""};
            QStringList arguments;
            for (const QString &name : names)
                arguments << "--network" << name;
            return arguments;
        };
        QVERIFY(f->startSim(listArguments(before)));
        const quint16 port = f->sim.port();
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        if (choice.isEmpty()) {
            if (page->state().selected != SetupPage::manualEntry)
                QVERIFY(f->choose(SetupPage::manualEntry));
            commitText(f->nameEdit(), QStringLiteral("  손님용 Wi-Fi "));
        } else {
            QVERIFY(f->choose(choice));
        }
        // The bridge now sees other networks.
        QVERIFY(f->startSim(listArguments(after), port));
        const qsizetype sent = f->log.commands().size();
        QTest::mouseClick(f->form()->refreshButton(), Qt::LeftButton);
        QVERIFY(f->idle());

        QCOMPARE(page->state().networks, after);
        QCOMPARE(page->state().selected, selected.isEmpty() ? SetupPage::manualEntry : selected);
        QCOMPARE(f->picker()->value(), *page->state().selected);
        QCOMPARE(f->picker()->count(), after.size() + 1);
        QCOMPARE(f->visible(f->form()->nameField()), selected.isEmpty());
        if (choice.isEmpty())
            QCOMPARE(f->nameEdit()->text(), QStringLiteral("  손님용 Wi-Fi "));
        QCOMPARE(shownMessage(), std::nullopt);

        // The survey, the pause, then the list.
        const auto entries = f->log.entries();
        QVERIFY(entries);
        const QList<SimRequestLog::Entry> asked = entries->mid(sent);
        QVERIFY(asked.size() >= 2);
        QCOMPARE(asked[0].command, QStringLiteral("SW@FZ"));
        QCOMPARE(asked[1].command, QStringLiteral("SR@L0Z"));
        QVERIFY2(asked[1].ms - asked[0].ms >= SetupPage::rescanPause.count() * 95 / 100,
                 qPrintable(QString::number(asked[1].ms - asked[0].ms)));
    }

    // A survey the bridge does not acknowledge asks for no list; neither failure
    // changes the list or the choice.
    void rescanFails_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("survey refused (504)")
            << QStringList{"--status-504", "SW@FZ"} << QStringList{"SW@FZ"};
        QTest::newRow("survey never acknowledged")
            << QStringList{"--silent", "SW@FZ"} << QStringList{"SW@FZ"};
        QTest::newRow("list unreadable after the survey")
            << QStringList{"--status-504", "SR@L*"} << QStringList{"SW@FZ", "SR@L0Z"};
    }

    void rescanFails() {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, asked);
        QVERIFY(f->startSim());
        const quint16 port = f->sim.port();
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        QVERIFY(f->choose(QStringLiteral("Office 2.4G")));
        QVERIFY(f->startSim(simArguments, port));
        const qsizetype sent = f->log.commands().size();
        QTest::mouseClick(f->form()->refreshButton(), Qt::LeftButton);
        QVERIFY(f->idle(15000));

        QCOMPARE(f->log.commands().mid(sent), asked);
        QCOMPARE(shownMessage(), kRescanFailed);
        QVERIFY(page->state().messageBad);
        QCOMPARE(shownBlocks(), QStringList{"form"});
        QCOMPARE(page->state().networks, kNetworks);
        QCOMPARE(page->state().selected, QStringLiteral("Office 2.4G"));
        QCOMPARE(f->picker()->count(), kNetworks.size() + 1);
        // Nothing more is asked afterwards.
        QTest::qWait(300);
        QCOMPARE(f->log.commands().mid(sent), asked);
    }

    void saveNotConfirmed_data() {
        QTest::addColumn<bool>("bridgeGone");
        QTest::newRow("answered 504") << false;
        QTest::newRow("bridge gone") << true;
    }

    void saveNotConfirmed() {
        QFETCH(bool, bridgeGone);
        QVERIFY(f->startSim({"--status-504", "SW@W*"}));
        SetupPage *page = f->open();
        QVERIFY(f->contact());
        QVERIFY(f->choose(QStringLiteral("Cafe-5G")));
        commitText(f->passwordEdit(), QStringLiteral("12345678"));
        if (bridgeGone)
            f->sim.stop();
        QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);
        QVERIFY(f->idle());
        QVERIFY(!page->state().saved);
        QCOMPARE(shownMessage(), kSaveFailed);
        QVERIFY(page->state().messageBad);
        // Back to the form, with its values.
        QCOMPARE(shownBlocks(), QStringList{"form"});
        QCOMPARE(page->state().selected, QStringLiteral("Cafe-5G"));
        QCOMPARE(f->passwordEdit()->text(), QStringLiteral("12345678"));
        QVERIFY(f->form()->saveButton()->isEnabled());
        if (!bridgeGone)
            QCOMPARE(f->log.commands().last(), saveCommand("Cafe-5G", "12345678"));
    }

    void savedMessage_data() {
        QTest::addColumn<bool>("newBridge");
        QTest::addColumn<QString>("text");
        QTest::newRow("new bridge")
            << true
            << QStringLiteral("저장했습니다. QX7D이 \"우리집 %1\" 에 연결합니다.\n\n"
                              "이 기기의 Wi-Fi를 원래 쓰던 공유기(\"우리집 %1\")로 되돌린 뒤, "
                              "첫 화면에서 \"기기 찾기\"를 누르세요.");
        QTest::newRow("change of network")
            << false
            << QStringLiteral("저장했습니다. QX7D이 \"우리집 %1\" 로 옮겨 갑니다.\n\n"
                              "이 기기도 \"우리집 %1\" 에 연결한 뒤, 첫 화면에서 \"기기 "
                              "찾기\"를 누르세요.");
    }

    // The name appears twice, as it was sent ("%1" included, which must stay as is).
    void savedMessage() {
        QFETCH(bool, newBridge);
        QFETCH(QString, text);
        QVERIFY(f->startSim({"--network", "우리집 %1"}));
        SetupPage *page = f->open(newBridge ? std::nullopt : std::optional(f->address));
        QVERIFY(f->contact());
        QCOMPARE(page->state().selected, QStringLiteral("우리집 %1"));
        QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);
        QVERIFY(f->idle());
        QVERIFY(page->state().saved);
        QCOMPARE(shownMessage(), text);
        QVERIFY(!page->state().messageBad);
        QVERIFY(!f->probe().message()->isBad());
        QCOMPARE(shownBlocks(), QStringList{"home"});
        QCOMPARE(f->probe().homeButton()->text(), QStringLiteral("첫 화면으로"));
        QCOMPARE(f->log.commands().last(), saveCommand("우리집 %1", ""));
    }

    // "첫 화면으로" closes every screen above the first one, a device screen under the
    // setup screen included.
    void homeButtonReturnsToTheFirstScreen() {
        QVERIFY(f->startSim({"--networks", "Hall"}));
        QPointer<Screen> device = new Screen(QStringLiteral("1층 음향실"));
        f->stack->push(device);
        f->open(f->address);
        QVERIFY(f->contact());
        QTest::mouseClick(f->form()->saveButton(), Qt::LeftButton);
        QVERIFY(f->idle());
        QVERIFY(f->visible(f->probe().homeButton()));
        QTest::mouseClick(f->probe().homeButton(), Qt::LeftButton);
        QCOMPARE(f->stack->count(), 1);
        QCOMPARE(f->stack->top(), f->stack->first());
        QTRY_VERIFY(!device && !f->page);
    }

    // Leaving while an operation waits: the screen is closed and either kept (then it
    // must not change any more) or deleted (then nothing may touch it: run under
    // AddressSanitizer). Nothing further is asked of the bridge.
    void leavingWhileWaiting_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Leaving>("leaving");
        QTest::addColumn<QStringList>("asked"); // after the operation began
        const QStringList connect{"SR@VZ"};
        const QStringList rescan{"SW@FZ"};
        const QStringList save{saveCommand("Hall", "")};
        for (const Leaving leaving : {Leaving::Popped, Leaving::Destroyed}) {
            const char *how = leaving == Leaving::Popped ? "closed" : "deleted";
            QTest::addRow("connect, %s", how) << Operation::Connect << leaving << connect;
            QTest::addRow("rescan, %s", how) << Operation::Rescan << leaving << rescan;
            QTest::addRow("save, %s", how) << Operation::Save << leaving << save;
        }
    }

    void leavingWhileWaiting() {
        QFETCH(Operation, operation);
        QFETCH(Leaving, leaving);
        QFETCH(QStringList, asked);
        QVERIFY(f->startSim({"--networks", "Hall", "--survey-busy", "0", "--head-delay", "200"}));
        SetupPage *page = f->open();
        if (operation != Operation::Connect)
            QVERIFY(f->contact());
        const qsizetype sent = f->log.commands().size();
        QCoro::Task<void> running = operation == Operation::Connect  ? page->connect()
                                    : operation == Operation::Rescan ? page->rescan()
                                                                     : page->save();
        QVERIFY(page->state().busy);
        KeepAlive keep;
        const SetupState before = page->state();
        const int redraws = f->probe().redraws();
        if (leaving == Leaving::Popped) {
            page->installEventFilter(&keep);
            f->stack->pop();
            QVERIFY(page->isClosed());
        } else {
            delete page;
        }
        QCoro::waitFor(running);
        // Whatever the bridge was still to answer has arrived by now.
        QTest::qWait(400);
        QCOMPARE(f->log.commands().mid(sent), asked);
        if (leaving == Leaving::Destroyed) {
            QVERIFY(!f->page);
            return;
        }
        QVERIFY(f->page);
        QCOMPARE(f->probe().redraws(), redraws);
        QCOMPARE(page->state().busy, before.busy);
        QCOMPARE(page->state().contacted, before.contacted);
        QCOMPARE(page->state().saved, before.saved);
        QCOMPARE(page->state().message, before.message);
        QCOMPARE(page->state().networks, before.networks);
        page->removeEventFilter(&keep);
        delete page;
    }
};

QTEST_MAIN(TestSetupPage)
#include "tst_setup_page.moc"
