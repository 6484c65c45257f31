// The screen "예약" used by keyboard: its entries with their next occurrence and last
// outcome, an entry added, skipped once, switched off and deleted, every schedule paused,
// and a task removed by hand registered again.

#include "base/process_lease.h"
#include "clock_probe.h"
#include "oplog/operation_log.h"
#include "registry/device_store.h"
#include "registry/registry_lock.h"
#include "registry/store_file.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_record.h"
#include "schedule/schedule_run.h"
#include "schedule_screen/schedule_countdown.h"
#include "schedule_screen/schedule_page.h"
#include "shell/modal_dialog.h"
#include "shell/snackbar.h"
#include "stack_window.h"
#include "stand_in_manager.h"
#include "temp_app_data.h"
#include "under_wine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// The entries, the records and the probed clock share this zone, so the wall times the tests
// expect do not depend on the zone of the machine they run on.
const QTimeZone kSeoul("Asia/Seoul");

// A weekly entry at 07:30 whose action is left as the type's default. The tests rely on that
// default being the whole sequence switched on, shown as "전체 켜기".
ScheduleEntry sundayOn() {
    ScheduleEntry entry;
    entry.id = QStringLiteral("e1");
    // The weekdays are a bit mask with Monday as bit 0, so Sunday, the seventh day, is 1 << 6 =
    // 64. The dialog's checkbox "scheduleDay7" has to produce the same value.
    entry.days = 64;
    entry.time = QTime(7, 30);
    entry.created = QDateTime(QDate(2026, 12, 1), QTime(9, 0), kSeoul);
    return entry;
}

// A one-time entry: it sets a date and time in place of the weekday mask. The action carries the
// bridge's address and its name, and the card shows that name ("rack-1 끄기").
ScheduleEntry ampOffOnce() {
    ScheduleEntry entry;
    entry.id = QStringLiteral("e2");
    entry.once = WallTime::parse("2026-12-24T18:00");
    entry.action = {ScheduleAction::Kind::BridgeOff, {"127.0.0.1:9", "rack-1"}};
    entry.created = QDateTime(QDate(2026, 12, 1), QTime(9, 0), kSeoul);
    return entry;
}

// Decodes what is on disk, so a check made with it proves that a change was written and not just
// drawn. A file that cannot be opened comes back as default content, the same as a file without
// entries.
ScheduleFile::Content readFile() {
    QFile file(ScheduleFile::location());
    return file.open(QIODevice::ReadOnly) ? ScheduleFile::decode(file.readAll())
                                          : ScheduleFile::Content{};
}

// The focus is moved first, as a keyboard user's would be before pressing. Space activates a
// button and toggles a checkbox, so one helper serves both, and the widget pressed is the one
// whose focus can be checked afterwards.
void pressKey(QWidget *widget, Qt::Key key) {
    widget->setFocus();
    QTest::keyClick(widget, key);
}

} // namespace

// Most tests follow one path: put a schedule file in a fresh folder, let the page load it, press a
// control, wait for the reloaded signal, then compare three things that must agree: the card's
// texts, the file's content and, away from Windows, the timer files of the tasks.
class TestSchedulePage : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<StackWindow> _window;

    // Builds the page over the given content and returns it after its first load, or null when
    // none finished within 20 seconds, which callers check before they use it. The page is on the
    // window's stack either way.
    SchedulePage *_open(const ScheduleFile::Content &content,
                        const QString &systemctl = StandInManager::systemctl()) {
        QFile file(ScheduleFile::location());
        // Content with neither entries nor a pause writes nothing, so _open({}) starts the page
        // with no schedule file at all rather than with an empty one.
        if (!content.entries.isEmpty() || content.pausedThrough) {
            file.open(QIODevice::WriteOnly);
            file.write(ScheduleFile::encode(content));
            file.close();
        }
        // Starts from the settings of this environment, so the application data folder that goes
        // into the task names is the test's own, then replaces what would reach outside it.
        ScheduleTasks::Settings tasks = ScheduleTasks::Settings::here();
        tasks.ctlPath = QStringLiteral("/usr/bin/qx7dctl");
        // _timer builds its paths from this same folder, so the two have to change together.
        tasks.unitFolder = _appData->path() + "/units";
        // No user service manager to reach, as in CI, unless the test makes one.
        tasks.systemctl = systemctl;
        auto *page = new SchedulePage(std::make_shared<DeviceStore>(), tasks);
        // The spy is connected before the push, so a load that the push sets off cannot finish
        // unseen.
        QSignalSpy loaded(page, &SchedulePage::reloaded);
        _window->stack->push(page);
        if (!loaded.wait(20000))
            return nullptr;
        return page;
    }

    // The entry's timer, where the page writes it.
    QString _timer(const QString &id) const {
        // The task's name is derived from the entry's id together with the application data path,
        // so both must be the ones the page used, or a check that the timer is absent would pass
        // for the wrong reason.
        return _appData->path() + "/units/" + ScheduleTasks::taskName(id, _appData->path()) +
               ".timer";
    }

    // The control of the entry's card with this accessible name ("사용", "지우기", ...).
    template <typename T> T *control(SchedulePage *page, const QString &name, const QString &id) {
        // The accessible name joins the control's label and the card's title, as in "사용: 매주 일
        // 07:30 · 전체 켜기". Two entries with the same title cannot be told apart this way: the first
        // match wins. Hidden widgets are passed over, and null means that no visible control
        // matched.
        const QString title = page->rowTexts(id).value(0);
        for (T *widget : page->findChildren<T *>()) {
            if (widget->isVisible() &&
                widget->accessibleName() == name + QStringLiteral(": ") + title)
                return widget;
        }
        return nullptr;
    }

private slots:
    // The folder comes first because the schedule file and the log live in it. The clock is set
    // before the window exists, so nothing drawn there starts from the real time.
    void init() {
        _appData = std::make_unique<TempAppData>();
        QVERIFY(_appData->isValid());
        QVERIFY(QDir().mkpath(_appData->storeDir()));
        QVERIFY(OperationLog().makeFolder());
        ClockProbe::setZone(kSeoul);
        // The following Sunday is the 20th, four days ahead, and the cards name it by its weekday
        // alone ("일 07:30"). Occurrences further off, such as the 27th, are shown with their date.
        ClockProbe::setWall(QDateTime(QDate(2026, 12, 16), QTime(8, 0), kSeoul)); // a Wednesday
        _window = std::make_unique<StackWindow>();
        QVERIFY(_window->exposed());
    }
    void cleanup() {
        // Undone in the reverse order of init: the window and what it shows go while the clock is
        // still set and the folder still exists. The clock is set through static calls and
        // outlives the test object's members, so it has to be reset explicitly.
        _window.reset();
        ClockProbe::reset();
        _appData.reset();
    }

    // Each entry: when and what, the next occurrence, and the last outcome the log holds.
    void showsEntries() {
        ScheduleRecord failed;
        failed.entry = "e1";
        // The 13th is the last Sunday before the test's Wednesday, so the record belongs to an
        // occurrence that the entry really had.
        failed.wall = WallTime::parse("2026-12-13T07:30");
        failed.due = QDateTime(QDate(2026, 12, 13), QTime(7, 30), kSeoul);
        failed.time = failed.due;
        failed.result = ScheduleRecord::Result::Failed;
        failed.why = ScheduleRecord::Why::NoAnswer;
        failed.bridges = {QStringLiteral("2층 앰프")};
        // Appended before the page opens, so its first load already finds the outcome.
        QVERIFY(
            QCoro::waitFor(OperationLog().append({failed.line()}, std::chrono::seconds(5))).ok());
        SchedulePage *page = _open({{sundayOn(), ampOffOnce()}, std::nullopt, {}});
        QVERIFY(page);
        // The order of the texts is title, next occurrence, last outcome; other tests pick single
        // ones by index 1 and 2. The third is put together from the record's result, its reason
        // and the bridge's name.
        QCOMPARE(page->rowTexts("e1"), (QStringList{QStringLiteral("매주 일 07:30 · 전체 켜기"),
                                                    QStringLiteral("다음: 일 07:30 전체 켜기"),
                                                    QStringLiteral("실패: 2층 앰프 응답 없음")}));
        // The 24th is eight days ahead, so the date is written out. No log line names this entry,
        // hence "아직 실행되지 않음".
        QCOMPARE(page->rowTexts("e2"),
                 (QStringList{QStringLiteral("12월 24일 18:00 한 번 · rack-1 끄기"),
                              QStringLiteral("다음: 12월 24일 18:00 rack-1 끄기"),
                              QStringLiteral("아직 실행되지 않음")}));
#ifndef Q_OS_WIN
        // Where nothing would start the tasks, the screen says so.
        QVERIFY2(page->problemText().contains(QStringLiteral("사용자 서비스 관리자")),
                 qPrintable(page->problemText()));
#endif
    }

    // An occurrence a run took and has no outcome: running while the run holds its
    // lease, of unknown outcome once it no longer does (killed, the computer shut down),
    // whatever is left of the lease's file.
    void aRunWithoutItsOutcome_data() {
        QTest::addColumn<QString>("lease"); // held, left (nobody holds it), gone, none
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<QString>("shown");
        // Twenty minutes is long for a start without an outcome, yet the held lease alone is
        // enough for the run to count as going on.
        QTest::newRow("under way") << "held" << 20 << QStringLiteral("실행 중");
        // One minute is well within a run's time, so this row and the next show that the lease
        // decides and not the age: with nobody holding it, even a start this recent has an unknown
        // outcome.
        QTest::newRow("killed, its file left") << "left" << 1 << QStringLiteral("결과 모름");
        QTest::newRow("ended without writing it") << "gone" << 1 << QStringLiteral("결과 모름");
        QTest::newRow("an older line, within a run's time")
            << "none" << 20 << QStringLiteral("실행 중");
        // Without a run id there is no lease to ask, and the age of the line decides. This row and
        // the one before place the limit somewhere between 20 and 40 minutes.
        QTest::newRow("an older line, past a run's time")
            << "none" << 40 << QStringLiteral("결과 모름");
    }
    void aRunWithoutItsOutcome() {
        QFETCH(QString, lease);
        QFETCH(int, minutesAgo);
        QFETCH(QString, shown);
        ScheduleRecord started;
        started.entry = "e1";
        started.wall = WallTime::parse("2026-12-16T07:30");
        started.due = QDateTime(QDate(2026, 12, 16), QTime(7, 30), kSeoul);
        // Taken from the probed clock, since the page measures the age against it: 20 minutes
        // before 08:00 is 07:40.
        started.time = Clock::wallNow().addSecs(-60 * minutesAgo);
        started.result = ScheduleRecord::Result::Started;
        started.action = "sequence-on";
        // The run id is what leads from the log line to the lease. Left empty, the record stands
        // for the older kind of line.
        if (lease != QLatin1String("none"))
            started.run = QStringLiteral("3f0c");
        // Declared at the level of the whole test, so that a lease taken here is still held while
        // the page loads and its text is compared. For "gone" it is neither taken nor given a
        // file.
        ProcessLease held(ScheduleRun::leasePath(started.run));
        if (lease == QLatin1String("held"))
            QVERIFY(held.take());
        // A file at the lease's path that nobody holds: its mere existence must not count as a
        // running program.
        if (lease == QLatin1String("left")) {
            QFile file(held.path());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(
            QCoro::waitFor(OperationLog().append({started.line()}, std::chrono::seconds(5))).ok());
        ScheduleEntry entry = sundayOn();
        // All seven bits, because the record is for the 16th, a Wednesday, on which the Sunday
        // entry has no occurrence.
        entry.days = 0x7F;
        SchedulePage *page = _open({{entry}, std::nullopt, {}});
        QVERIFY(page);
        QCOMPARE(page->rowTexts("e1").value(2), shown);
    }

    // Added with the keyboard alone: Sunday ticked, the time and action as offered.
    void addByKeyboard() {
        SchedulePage *page = _open({});
        QVERIFY(page);
        auto *add = page->findChild<QPushButton *>("scheduleAdd");
        QVERIFY(add && add->isEnabled());
        // Made after the page's first load, so the signal waited for below comes from the adding.
        QSignalSpy loaded(page, &SchedulePage::reloaded);
        pressKey(add, Qt::Key_Space);
        ModalDialog *dialog = nullptr;
        // The dialog need not be open by the time the key press returns, so the lookup is repeated
        // until it finds one. The inner parentheses keep the assignment as the value being tested.
        QTRY_VERIFY((dialog = ModalDialog::openOver(_window->window.get())));
        auto *sunday = dialog->findChild<QCheckBox *>("scheduleDay7");
        QVERIFY(sunday);
        pressKey(sunday, Qt::Key_Space);
        QVERIFY(sunday->isChecked());
        QPushButton *confirm = nullptr;
        // The confirming button is found by the text a user reads; if several had it, the last
        // would be used.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("추가"))
                confirm = b;
        QVERIFY(confirm);
        pressKey(confirm, Qt::Key_Space);
        QVERIFY(loaded.wait(20000));
        const ScheduleFile::Content content = readFile();
        QCOMPARE(content.entries.size(), 1);
        QCOMPARE(content.entries[0].days, 64);
        // Nothing in the dialog but Sunday was touched, so 07:00 and the action below are the
        // values it offers by itself.
        QCOMPARE(content.entries[0].time, QTime(7, 0));
        QCOMPARE(content.entries[0].action.kind, ScheduleAction::Kind::SequenceOn);
        // The program makes up the id, so it is read back from the file to find the card and the
        // timer.
        const QString id = content.entries[0].id;
        QCOMPARE(page->rowTexts(id).value(1), QStringLiteral("다음: 일 07:00 전체 켜기"));
#ifndef Q_OS_WIN
        // Checked right after the reloaded signal, so the page has to register the task before it
        // reports the change as loaded.
        QVERIFY(QFile::exists(_timer(id)));
#endif
    }

    // Skipped once, the next occurrence moves a week; switched off, none; deleted, gone.
    void skipSwitchOffDelete() {
        SchedulePage *page = _open({{sundayOn()}, std::nullopt, {}});
        QVERIFY(page);
        // One spy serves all three steps, since wait() returns on a further signal and not on
        // those already counted. The steps build on each other: the entry switched off is the one
        // that was skipped, and it is then deleted.
        QSignalSpy loaded(page, &SchedulePage::reloaded);
        auto *skip = control<QPushButton>(page, QStringLiteral("다음 한 번 건너뛰기"), "e1");
        QVERIFY(skip);
        pressKey(skip, Qt::Key_Space);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(page->rowTexts("e1").value(1), QStringLiteral("다음: 12월 27일 07:30 전체 켜기"));
        // The file keeps which occurrence is skipped, Sunday the 20th at 07:30, and not a mere
        // flag. The 27th is therefore untouched and becomes the next one.
        QCOMPARE(readFile().entries[0].skip, WallTime::parse("2026-12-20T07:30"));

        auto *use = control<QCheckBox>(page, QStringLiteral("사용"), "e1");
        QVERIFY(use && use->isChecked());
        pressKey(use, Qt::Key_Space);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(page->rowTexts("e1").value(1), QStringLiteral("다음: 없음"));
        QCOMPARE(readFile().entries[0].enabled, false);
#ifndef Q_OS_WIN
        // An entry that is switched off stays in the file but has no timer, so the system has
        // nothing to start for it.
        QVERIFY(!QFile::exists(_timer("e1")));
#endif
        // The focus stays on the entry's switch through the redraw.
        QCOMPARE(QApplication::focusWidget()->accessibleName().section(u':', 0, 0),
                 QStringLiteral("사용"));

        // Looked up afresh after the redraw instead of through a pointer from an earlier step,
        // because a reload may replace the card's widgets.
        auto *remove = control<QToolButton>(page, QStringLiteral("지우기"), "e1");
        QVERIFY(remove);
        pressKey(remove, Qt::Key_Space);
        QVERIFY(loaded.wait(20000));
        QVERIFY(readFile().entries.isEmpty());
        QVERIFY(page->findChild<QLabel *>("scheduleEmpty")->isVisible());
    }

    void holidayPause() {
        SchedulePage *page = _open({{sundayOn()}, std::nullopt, {}});
        QVERIFY(page);
        QSignalSpy loaded(page, &SchedulePage::reloaded);
        // The pause includes its last day. The Sundays 20 and 27 December fall within it, so the
        // next occurrence is Sunday 3 January.
        page->pauseThrough(QDate(2026, 12, 31));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(page->findChild<QLabel *>("schedulePauseText")->text(),
                 QStringLiteral("2026년 12월 31일까지 모든 예약을 중지했습니다."));
        QCOMPARE(page->rowTexts("e1").value(1), QStringLiteral("다음: 1월 3일 07:30 전체 켜기"));
        pressKey(page->findChild<QPushButton *>("scheduleEndPause"), Qt::Key_Space);
        QVERIFY(loaded.wait(20000));
        // Ending the pause clears the date in the file, and the 20th is the next occurrence again
        // without the entry itself having changed.
        QCOMPARE(readFile().pausedThrough, std::nullopt);
        QCOMPARE(page->rowTexts("e1").value(1), QStringLiteral("다음: 일 07:30 전체 켜기"));
    }

    // While an entry that runs once is pending the home screen counts down to it, and
    // "취소" deletes it.
    void countdown() {
        ScheduleEntry soon;
        soon.id = "once";
        soon.once = WallTime::parse("2026-12-16T08:10");
        soon.action.kind = ScheduleAction::Kind::SequenceOff;
        ScheduleEntry later = soon;
        later.id = "later";
        later.once = WallTime::parse("2026-12-16T21:00");
        QFile file(ScheduleFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The later entry stands first in the file, so the banner has to choose by time and not by
        // position. The weekly entry is there to show that only one-time entries are counted down
        // to.
        file.write(ScheduleFile::encode({{later, soon, sundayOn()}, std::nullopt, {}}));
        file.close();
        ScheduleTasks::Settings tasks = ScheduleTasks::Settings::here();
        tasks.unitFolder = _appData->path() + "/units";
        tasks.systemctl = StandInManager::systemctl();
        auto *banner = new ScheduleCountdown(tasks);
        _window->stack->top()->addBanner(banner);
        QSignalSpy loaded(banner, &ScheduleCountdown::reloaded);
        QVERIFY(loaded.wait(20000));
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->pendingId(), QStringLiteral("once"));
        // The wall clock set again before each look; it runs on meanwhile, so a slow
        // machine may see a second or two less.
        const QDateTime start(QDate(2026, 12, 16), QTime(8, 0), kSeoul);
        // From 08:00 to 08:10 are 600 seconds, "10분 0초"; eight seconds later, in the second look,
        // 592 remain, "9분 52초".
        ClockProbe::setWall(start);
        QCoro::waitFor(banner->reload());
        QVERIFY2(QStringList({"10분 0초", "9분 59초", "9분 58초"})
                     .contains(banner->text().section(QStringLiteral("까지 "), 1)),
                 qPrintable(banner->text()));
        QVERIFY(banner->text().startsWith(QStringLiteral("전체 끄기까지 ")));
        ClockProbe::setWall(start.addSecs(8));
        QCoro::waitFor(banner->reload());
        QVERIFY2(QStringList({"9분 52초", "9분 51초", "9분 50초"})
                     .contains(banner->text().section(QStringLiteral("까지 "), 1)),
                 qPrintable(banner->text()));
        pressKey(banner->findChild<QPushButton *>("scheduleCountdownCancel"), Qt::Key_Space);
        QVERIFY(loaded.wait(20000));
        // The later and the weekly entry remain, and the banner moves on to the later one. From a
        // few seconds past 08:00 to 21:00 is just under 13 hours, shown as "12시간 59분" because
        // seconds are dropped once hours are shown.
        QCOMPARE(readFile().entries.size(), 2);
        QCOMPARE(banner->pendingId(), QStringLiteral("later"));
        QCOMPARE(banner->text(), QStringLiteral("전체 끄기까지 12시간 59분"));
    }

    // "취소" that cannot write the file leaves the entry and its task as they were, and
    // says so: the entry still runs, as the file says.
    void countdownCancelNotWritten() {
        ScheduleEntry soon;
        soon.id = "once";
        soon.once = WallTime::parse("2026-12-16T08:10");
        soon.action.kind = ScheduleAction::Kind::SequenceOff;
        const ScheduleFile::Content content{{soon}, std::nullopt, {}};
        QFile file(ScheduleFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ScheduleFile::encode(content));
        file.close();
        ScheduleTasks::Settings tasks = ScheduleTasks::Settings::here();
        tasks.unitFolder = _appData->path() + "/units";
        tasks.systemctl = StandInManager::systemctl();
        // Registers the task up front, so there is a timer that a failed cancel could wrongly take
        // away.
        const ScheduleTasks::Synced synced = QCoro::waitFor(ScheduleTasks(tasks).apply(content));
        QVERIFY2(synced.ok(), qPrintable(synced.text()));
#ifndef Q_OS_WIN
        QVERIFY(QFile::exists(_timer("once")));
#endif
        auto *banner = new ScheduleCountdown(tasks);
        _window->stack->top()->addBanner(banner);
        QSignalSpy loaded(banner, &ScheduleCountdown::reloaded);
        QVERIFY(loaded.wait(20000));
        ClockProbe::setWall(QDateTime(QDate(2026, 12, 16), QTime(8, 0), kSeoul));
        QCoro::waitFor(banner->reload());
        QCOMPARE(banner->pendingId(), QStringLiteral("once"));

        // Another program keeps the file's lock for longer than a write waits for it.
        RegistryLock other(ScheduleFile::location());
        // Held across the whole cancel, so the write has to give up by itself; waiting for the
        // cancel to finish before the release keeps the write from slipping through afterwards.
        QVERIFY(QCoro::waitFor(other.acquire()).ok());
        QCoro::waitFor(banner->cancel());
        other.release();

        // The file and the timer are checked together: an entry left in the file without its timer
        // would look pending and not run.
        QCOMPARE(readFile().entries.size(), 1);
#ifndef Q_OS_WIN
        QVERIFY(QFile::exists(_timer("once")));
#endif
        QCOMPARE(_window->stack->top()->snackbar()->text(),
                 QStringLiteral("예약을 취소하지 못했습니다."));
    }

    // A hand edit leaves the file unreadable: the screen says so instead of showing no
    // schedules, registering again removes no task, and a change keeps the file as it
    // was beside the new one.
    void anUnreadableFile() {
        SchedulePage *page = _open({{sundayOn()}, std::nullopt, {}});
        QVERIFY(page);
        // Puts the timer in place while the file is still readable, so the later checks have
        // something to lose.
        QCoro::waitFor(page->registerAgain());
        const QString timer = _timer("e1");
#ifndef Q_OS_WIN
        QVERIFY(QFile::exists(timer));
#endif
        QByteArray edited = ScheduleFile::encode({{sundayOn()}, std::nullopt, {}});
        // A comma after the last entry is not allowed in JSON, so one added character makes the
        // whole file unreadable while the entry is still plain to see in it.
        edited.replace("}]}", "},]}");
        {
            // The block closes the file, so the edited bytes are on disk before the page reads
            // them.
            QFile file(ScheduleFile::location());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(edited);
        }
        QCoro::waitFor(page->reload());
        const QString unreadable = QStringLiteral("예약 파일(schedules.json)을 읽지 못했습니다");
        QVERIFY2(page->problemText().contains(unreadable), qPrintable(page->problemText()));
        // The label for an empty schedule must stay hidden, because unreadable is not the same as
        // having no entries.
        QVERIFY(!page->findChild<QLabel *>("scheduleEmpty")->isVisible());
        // The home screen's strip says so too, with nothing to cancel.
        auto *banner = new ScheduleCountdown;
        _window->stack->top()->addBanner(banner);
        QCoro::waitFor(banner->reload());
        QVERIFY2(banner->text().contains(QStringLiteral("읽지 못해 예약이 실행되지 않습니다")),
                 qPrintable(banner->text()));
        QVERIFY(!banner->findChild<QPushButton *>("scheduleCountdownCancel")->isVisible());
        // Registering removes the tasks of entries that are no longer there. Were the unreadable
        // file taken as a list of none, the timer of "e1" would go with them.
        QCoro::waitFor(page->registerAgain());
#ifndef Q_OS_WIN
        QVERIFY(QFile::exists(timer));
#endif
        // Any change has to write a new file over the unreadable one, so the pause stands for all
        // of them. The copy must equal the edited bytes exactly, as it is what the user can still
        // repair.
        QCoro::waitFor(page->pauseThrough(QDate(2026, 12, 31)));
        QFile broken(ScheduleFile::location() + QStringLiteral(".broken"));
        QVERIFY(broken.open(QIODevice::ReadOnly));
        QCOMPARE(broken.readAll(), edited);
        QCOMPARE(readFile().pausedThrough, QDate(2026, 12, 31));
        const Snackbar *bar = page->snackbar();
        QVERIFY2(bar->isVisible() && bar->text().contains(QStringLiteral("schedules.json.broken")),
                 qPrintable(bar->text()));
        // The file just written can be read, so the complaint goes with the same change.
        QVERIFY2(!page->problemText().contains(unreadable), qPrintable(page->problemText()));
#ifndef Q_OS_WIN
        QVERIFY(QFile::exists(timer));
#endif
    }

    void remaining_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << qint64(0) << "0분 0초";
        QTest::newRow("just under an hour") << qint64(3599) << "59분 59초";
        // From 3600 seconds on the text changes from minutes and seconds to hours and minutes;
        // 3599 is 59 × 60 + 59, the last value in the shorter form. A time already past counts as
        // zero and shows no minus sign.
        QTest::newRow("an hour") << qint64(3600) << "1시간 0분";
        QTest::newRow("past") << qint64(-5) << "0분 0초";
    }
    void remaining() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(ScheduleCountdown::remaining(seconds), text);
    }

    // The computer's scheduler refuses the task: the screen says that the entry is not
    // registered, and why, rather than passing the change for done.
    void schedulerRefusalShown() {
#ifdef Q_OS_WIN
        // Task Scheduler cannot write the task where it keeps it, and refuses it.
        if (!underWine())
            QSKIP("blocks the task where Wine keeps it");
        // The page starts from the same settings, so this is the name it will register "e1" under.
        const QString blocked =
            wineTaskFile(ScheduleTasks::taskName("e1", ScheduleTasks::Settings::here().appData));
        // A folder standing where the task's file belongs keeps that file from being written,
        // which brings about the refusal.
        QVERIFY(QDir().mkpath(blocked));
        const QString reason = QStringLiteral("0x80070005");
#else
        // Lives until the end of the test, so the refusal holds for the loading of the page as
        // well as for the registering.
        StandInManager manager;
        manager.refuse();
        const QString reason = QStringLiteral("Access denied");
#endif
        SchedulePage *page = _open({{sundayOn()}, std::nullopt, {}});
        QVERIFY(page);
        QCoro::waitFor(page->registerAgain());
        QVERIFY2(page->problemText().startsWith(
                     QStringLiteral("컴퓨터의 예약 작업에 등록하지 못했습니다")),
                 qPrintable(page->problemText()));
        QVERIFY2(page->problemText().contains(reason), qPrintable(page->problemText()));
        // The button stays on offer, so the user can try again once the cause is gone.
        QVERIFY(page->findChild<QPushButton *>("scheduleRegister")->isVisible());
#ifdef Q_OS_WIN
        QDir(blocked).removeRecursively();
#endif
    }

#ifndef Q_OS_WIN
    // A task removed by hand shows as a problem, fixed with one press.
    void taskRemovedByHand() {
        SchedulePage *page = _open({{sundayOn()}, std::nullopt, {}});
        QVERIFY(page);
        QSignalSpy loaded(page, &SchedulePage::reloaded);
        QCoro::waitFor(page->registerAgain());
        const QString timer = _timer("e1");
        QVERIFY(QFile::exists(timer));
        // Looks for this one phrase and not for an empty text, since with no service manager to
        // reach the page has another problem to report.
        QVERIFY(!page->problemText().contains(QStringLiteral("빠진 예약")));
        QVERIFY(QFile::remove(timer));
        // A reload notices the missing timer but does not put it back: the count of one is
        // compared with the entries that should have a task, and repairing is left to the button.
        QCoro::waitFor(page->reload());
        QVERIFY2(page->problemText().contains(QStringLiteral("빠진 예약이 1개")),
                 qPrintable(page->problemText()));
        auto *again = page->findChild<QPushButton *>("scheduleRegister");
        QVERIFY(again->isVisible());
        // Drops the signals of the loads so far, leaving those that follow the key press.
        loaded.clear();
        pressKey(again, Qt::Key_Space);
        QVERIFY(loaded.wait(20000));
        QVERIFY(QFile::exists(timer));
        QVERIFY(!page->problemText().contains(QStringLiteral("빠진 예약")));
        QVERIFY(!again->isVisible());
    }
#endif
};

QTEST_MAIN(TestSchedulePage)
#include "tst_schedule_page.moc"
