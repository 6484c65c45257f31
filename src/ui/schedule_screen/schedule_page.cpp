/*
 * Shows the schedule entries and turns each press into an edit of the file, followed by a sync of
 * the computer's scheduler. The edits are small functions given to _change(), which updates the
 * file, removes a task where one has to go, applies the file as it then stands to the scheduler
 * and calls reload(). reload() gathers the content, the registered tasks and the last outcomes
 * into members, and _redraw() builds the rows and messages from them. The screen may close during
 * an await, so code that touches it afterwards checks first that it is still shown.
 */
#include "schedule_screen/schedule_page.h"

#include "base/clock.h"
#include "registry/device_store.h"
#include "schedule/schedule_run.h"
#include "schedule/schedule_time.h"
#include "schedule_screen/schedule_add_dialog.h"
#include "schedule_screen/schedule_words.h"
#include "shell/modal_dialog.h"
#include "shell/still_shown.h"
#include "style/theme.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/message_card.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

constexpr int kMessageMs = 4000;

// An edit of the file, always named before it is handed to an await (see "Coroutines
// under GCC 12" in docs/architecture.md).
using Change = std::function<bool(ScheduleFile::Content &)>;

QLabel *line(const QString &text, const QColor &color, QWidget *parent, bool strong = false) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(strong ? Theme::entryTitleFont() : Theme::entryLineFont());
    Theme::tint(label, color);
    return label;
}

QString dateText(const QDate &date) {
    return QStringLiteral("%1년 %2월 %3일").arg(date.year()).arg(date.month()).arg(date.day());
}

// The date through which every schedule pauses, asked for; none when cancelled.
QCoro::Task<std::optional<QDate>> askPauseDate(QWidget *over, QDate from) {
    auto *dialog = new ModalDialog(over, QStringLiteral("휴일 중지"));
    dialog->setText(QStringLiteral("고른 날까지 모든 예약을 실행하지 않습니다."));
    auto *date = new QDateEdit(from);
    date->setObjectName(QStringLiteral("schedulePauseDate"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The caller passes today, so a pause cannot be given a last day that is already over.
    date->setMinimumDate(from);
    date->setCalendarPopup(false);
    date->setAccessibleName(QStringLiteral("중지할 마지막 날"));
    dialog->setContent(date);
    dialog->setInitialFocus(date);
    QPushButton *cancel = dialog->addAction(QStringLiteral("취소"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { dialog->finish(std::nullopt); });
    QPushButton *ok = dialog->addAction(QStringLiteral("중지"), true);
    // The date travels through finish() as a QVariant, and toDate() below takes it out again.
    // Cancelling finishes with no value, which becomes "no date".
    QObject::connect(ok, &QPushButton::clicked, dialog,
                     [dialog, date] { dialog->finish(QVariant(date->date())); });
    const std::optional<QVariant> answer = co_await dialog->run();
    if (!answer)
        co_return std::nullopt;
    co_return answer->toDate();
}

} // namespace

SchedulePage::SchedulePage(std::shared_ptr<DeviceStore> store, ScheduleTasks::Settings tasks,
                           QWidget *parent)
    : Screen(QStringLiteral("예약"), parent), _store(std::move(store)), _tasks(std::move(tasks)) {
    QWidget *column = setColumnBody(QMargins(16, 8, 16, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const auto &r = Theme::roles();

    auto *intro = line(QStringLiteral("정한 시각에 전원을 켜고 끕니다. 프로그램을 닫아 두어도 "
                                      "컴퓨터가 켜져 있고 로그인되어 있으면 실행됩니다."),
                       r.onSurfaceVariant, column);
    layout->addWidget(intro);

    _problem = new MessageCard(column);
    _problem->setObjectName(QStringLiteral("scheduleProblem"));
    layout->addWidget(_problem);
    _registerAgain = Buttons::outlined(QStringLiteral("다시 등록"), std::nullopt, column);
    _registerAgain->setObjectName(QStringLiteral("scheduleRegister"));
    layout->addWidget(_registerAgain, 0, Qt::AlignLeft);

    auto *pauseRow = new QHBoxLayout;
    _pauseText = line(QString(), r.onSurface, column);
    _pauseText->setObjectName(QStringLiteral("schedulePauseText"));
    pauseRow->addWidget(_pauseText, 1);
    _pause = Buttons::text(QStringLiteral("휴일 중지"), column);
    _pause->setObjectName(QStringLiteral("schedulePause"));
    _endPause = Buttons::text(QStringLiteral("중지 끝내기"), column);
    _endPause->setObjectName(QStringLiteral("scheduleEndPause"));
    pauseRow->addWidget(_pause);
    pauseRow->addWidget(_endPause);
    layout->addLayout(pauseRow);

    // _redraw() fills this inner layout. Rows added later therefore stay above the empty text and
    // the add button.
    _rows = new QVBoxLayout;
    _rows->setSpacing(8);
    layout->addLayout(_rows);
    _empty = line(QStringLiteral("예약이 없습니다. \"예약 추가\"로 만드세요."), r.onSurfaceVariant,
                  column);
    _empty->setObjectName(QStringLiteral("scheduleEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(_empty);

    _add = Buttons::filled(QStringLiteral("예약 추가"), Icons::Name(0xE145), column);
    _add->setObjectName(QStringLiteral("scheduleAdd"));
    layout->addWidget(_add);
    layout->addStretch(1);

    connect(_add, &QPushButton::clicked, this, [this] { addEntry(); });
    connect(_registerAgain, &QPushButton::clicked, this, [this] { registerAgain(); });
    connect(_pause, &QPushButton::clicked, this, [this] { askPause(); });
    connect(_endPause, &QPushButton::clicked, this, [this] { pauseThrough(std::nullopt); });
    // This first drawing has no data yet: _loaded is false, so the add button is disabled and the
    // "no entries" text stays hidden. The reload is not awaited, as a constructor cannot be a
    // coroutine, and it draws again when its data is there.
    _redraw();
    reload();
}

SchedulePage::~SchedulePage() = default;

QCoro::Task<void> SchedulePage::reload() {
    const StillShown shown(this);
    // The scheduler's tools may run on after the screen has gone: they use a copy.
    const ScheduleTasks tasks = _tasks;
    const ScheduleFile::Content content = co_await ScheduleFile::load();
    if (!shown)
        co_return;
    const ScheduleTasks::Registered registered = co_await tasks.registered();
    if (!shown)
        co_return;
    // The members are set together, after both awaits. Until then rowTexts() and problemText()
    // answer from the previous reload and do not mix new entries with old registrations.
    _content = content;
    _registered = registered;
    // insert() replaces the record already held for an entry, so when an entry has several, the
    // last one in the order that shown() gives is displayed.
    _last.clear();
    // A run that is gone without its outcome shows as such before anyone records it.
    for (const ScheduleRecord &record :
         ScheduleRun::shown(ScheduleRecord::read(OperationLog()), Clock::wallNow()))
        _last.insert(record.entry, record);
    // From here on an empty list means that there are no entries, not that nothing has been read
    // yet.
    _loaded = true;
    _redraw();
    emit reloaded();
}

// The edits made on this screen all pass through here. The change function alters the content and
// returns whether it altered anything; gone is the id of an entry whose task is to be removed,
// empty for none.
QCoro::Task<void> SchedulePage::_change(std::function<bool(ScheduleFile::Content &)> change,
                                        QString gone) {
    const StillShown shown(this);
    // A copy, because the steps below go on after the screen has closed: once the file has
    // changed, the scheduler has to follow. Only messages and the final reload depend on the
    // screen.
    const ScheduleTasks tasks = _tasks;
    QString kept;
    const Result<void> saved = co_await ScheduleFile::update(change, &kept);
    // Without a saved change the scheduler is left as it is; touching it would part it from the
    // file.
    if (!saved) {
        if (shown)
            shown->showMessage(QStringLiteral("예약을 저장하지 못했습니다."), kMessageMs);
        co_return;
    }
    if (!kept.isEmpty() && shown)
        shown->showMessage(QStringLiteral("읽지 못한 예약 파일을 %1(으)로 보관했습니다.")
                               .arg(QFileInfo(kept).fileName()),
                           kMessageMs);
    QStringList refused;
    // The task goes only after the save has worked, so a failed save does not leave an entry in
    // the file without its task. A refused removal does not stop the sync that follows.
    if (!gone.isEmpty()) {
        const Result<void> removed = co_await tasks.remove(gone);
        if (!removed)
            refused.append(removed.why());
    }
    // Loaded again because another program may have written since the update, and apply() has to
    // work from the file as it is now.
    const ScheduleFile::Content now = co_await ScheduleFile::load();
    const ScheduleTasks::Synced synced = co_await tasks.apply(now);
    refused.append(synced.refused);
    if (!shown)
        co_return;
    // Set before the reload, whose drawing reads it. When nothing was refused the list joins to an
    // empty text, which clears the problem left by an earlier change.
    shown->_refused = refused.join(QStringLiteral("; "));
    co_await shown->reload();
}

QCoro::Task<void> SchedulePage::addEntry() {
    const StillShown shown(this);
    const std::optional<ScheduleEntry> entry =
        co_await ScheduleAddDialog::ask(this, _store->devices(), Clock::wallNow());
    // If the dialog was cancelled, or the screen closed while it was open, nothing is written.
    if (!entry || !shown)
        co_return;
    // The entry is captured by value, as the edit runs inside another coroutine. It is known to
    // hold a value here, so the dereference below is valid.
    const Change append = [entry](ScheduleFile::Content &content) {
        content.entries.append(*entry);
        return true;
    };
    co_await shown->_change(append);
}

// Switching off names the entry as gone, so _change() removes its task. Switching on names none
// and leaves the task to apply().
QCoro::Task<void> SchedulePage::setEnabled(QString id, bool enabled) {
    QString gone;
    if (!enabled)
        gone = id;
    const Change set = [id, enabled](ScheduleFile::Content &content) {
        ScheduleEntry *entry = content.find(id);
        // The entry may have been deleted by another program since the row was drawn, or may
        // already be in the wanted state; the edit then reports no change.
        if (!entry || entry->enabled == enabled)
            return false;
        entry->enabled = enabled;
        return true;
    };
    co_await _change(set, gone);
}

QCoro::Task<void> SchedulePage::skipNext(QString id) {
    const QDateTime now = Clock::wallNow();
    const Change skip = [id, now](ScheduleFile::Content &content) {
        ScheduleEntry *entry = content.find(id);
        if (!entry)
            return false;
        // Worked out from the content being edited, its pause included, and not from the row on
        // the screen, which may be older.
        const Occurrence next = ScheduleTime::nextRun(*entry, now, content.pausedThrough);
        // With no run to come there is nothing to skip, and the entry keeps the skip it had.
        if (!next.isValid())
            return false;
        entry->skip = next.wall;
        return true;
    };
    co_await _change(skip);
}

// The id is used twice: the edit takes the entry out of the file, and as the second argument it
// has the task removed as well.
QCoro::Task<void> SchedulePage::remove(QString id) {
    const Change drop = [id](ScheduleFile::Content &content) {
        return content.entries.removeIf([&id](const ScheduleEntry &e) { return e.id == id; }) > 0;
    };
    co_await _change(drop, id);
}

QCoro::Task<void> SchedulePage::pauseThrough(std::optional<QDate> date) {
    const Change pause = [date](ScheduleFile::Content &content) {
        // Two empty optionals compare equal, so ending a pause that is not set counts as no
        // change.
        if (content.pausedThrough == date)
            return false;
        content.pausedThrough = date;
        return true;
    };
    co_await _change(pause);
}

QCoro::Task<void> SchedulePage::askPause() {
    const StillShown shown(this);
    const std::optional<QDate> date = co_await askPauseDate(this, Clock::wallNow().date());
    if (date && shown)
        co_await shown->pauseThrough(date);
}

QCoro::Task<void> SchedulePage::registerAgain() {
    // An edit that alters nothing. _change() still goes on to apply() and reload() after it, and
    // that is the part wanted here.
    const Change nothing = [](ScheduleFile::Content &) { return false; };
    co_await _change(nothing);
}

// Gives three texts in a fixed order, or an empty list for an unknown id. _row() reads them by
// place, so the order must stay the same in both.
QStringList SchedulePage::rowTexts(const QString &id) const {
    const ScheduleEntry *entry = _content.find(id);
    if (!entry)
        return {};
    const QString action = ScheduleWords::action(entry->action, _store->devices());
    const QDateTime now = Clock::wallNow();
    const Occurrence next = ScheduleTime::nextRun(*entry, now, _content.pausedThrough);
    QString last = QStringLiteral("아직 실행되지 않음");
    if (_last.contains(id))
        last = _last.value(id).text();
    return {ScheduleWords::when(*entry) + QStringLiteral(" · ") + action,
            ScheduleWords::next(next, action, now), last};
}

// The problems that hold at the same time are joined with a space, a refusal first. An empty
// result makes _redraw() hide the card.
QString SchedulePage::problemText() const {
    QStringList parts;
    // Before anything else: the change is in the file, but the scheduler did not take it.
    if (!_refused.isEmpty())
        parts.append(
            QStringLiteral("컴퓨터의 예약 작업에 등록하지 못했습니다. 프로그램을 닫아 두면 "
                           "예약이 실행되지 않습니다. (%1)")
                .arg(_refused));
    if (_content.unreadable) {
        const QString name = QFileInfo(ScheduleFile::location()).fileName();
        // arg() fills every %1 with the same name, so one call covers both places.
        parts.append(QStringLiteral("예약 파일(%1)을 읽지 못했습니다. 고칠 때까지 예약이 "
                                    "실행되지 않고, 예약을 바꾸면 지금 파일은 %1.broken으로 "
                                    "보관됩니다.")
                         .arg(name));
    }
    // Without a manager only the first of these two messages is given. The second waits for
    // _loaded, so that it does not appear before the scheduler has been asked.
    if (_registered.noManager)
        parts.append(QStringLiteral("이 컴퓨터에는 예약을 실행할 사용자 서비스 관리자(systemd)가 "
                                    "돌고 있지 않아, 프로그램을 닫으면 예약이 실행되지 않습니다."));
    else if (!_registered.listed && _loaded)
        parts.append(QStringLiteral("컴퓨터의 예약 작업 목록을 읽지 못했습니다."));
    const ScheduleTasks::Difference difference = ScheduleTasks::compare(_content, _registered.ids);
    // The count means something only if the list of tasks was read. After a refusal it is left
    // out, since the text above already says that registering did not work.
    if (_registered.listed && !difference.missing.isEmpty() && _refused.isEmpty())
        parts.append(QStringLiteral("컴퓨터의 예약 작업에서 빠진 예약이 %1개 있습니다.")
                         .arg(difference.missing.size()));
    return parts.join(u' ');
}

// The card is made without a parent and gets one when _redraw() adds it to the layout. Its texts
// come from rowTexts(), which looks the entry up by id in _content, so the entry has to be in
// there.
QWidget *SchedulePage::_row(const ScheduleEntry &entry) {
    const auto &r = Theme::roles();
    auto *card = new Card(nullptr);
    card->setObjectName(QStringLiteral("scheduleRow"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 8, 8);
    layout->setSpacing(2);
    const QStringList texts = rowTexts(entry.id);
    QLabel *title = line(texts.value(0), r.onSurface, card, true);
    layout->addWidget(title);
    layout->addWidget(line(texts.value(1), r.primary, card));
    // contains() is asked first: for an entry without a record, value() would return a default one
    // whose result says nothing about it.
    const bool failed = _last.contains(entry.id) &&
                        (_last.value(entry.id).result == ScheduleRecord::Result::Failed ||
                         _last.value(entry.id).result == ScheduleRecord::Result::Missed ||
                         _last.value(entry.id).result == ScheduleRecord::Result::Late ||
                         _last.value(entry.id).result == ScheduleRecord::Result::Unknown);
    layout->addWidget(line(texts.value(2), failed ? r.error : r.onSurfaceVariant, card));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    auto *use = new QCheckBox(QStringLiteral("사용"), card);
    // Set before toggled is connected below; otherwise drawing an enabled entry would itself call
    // setEnabled().
    use->setChecked(entry.enabled);
    // _redraw() finds a control again by the part of this name before the first colon. Each
    // control of a row that can hold the focus needs its own wording there.
    use->setAccessibleName(QStringLiteral("사용: ") + texts.value(0));
    actions->addWidget(use, 1);
    QPushButton *skip = Buttons::text(QStringLiteral("다음 한 번 건너뛰기"), card);
    skip->setAccessibleName(QStringLiteral("다음 한 번 건너뛰기: ") + texts.value(0));
    // An entry that runs once has no later run to wait for, and one that is switched off has no
    // next run.
    skip->setEnabled(entry.enabled && entry.isWeekly());
    actions->addWidget(skip);
    QToolButton *remove = Buttons::icon(Icons::Name::Delete, QStringLiteral("지우기"), card);
    remove->setAccessibleName(QStringLiteral("지우기: ") + texts.value(0));
    actions->addWidget(remove);
    layout->addLayout(actions);

    // The handlers keep the id by value. The entry is a reference into _content.entries, which the
    // next reload replaces while this card may still exist.
    const QString id = entry.id;
    connect(use, &QCheckBox::toggled, this, [this, id](bool on) { setEnabled(id, on); });
    connect(skip, &QPushButton::clicked, this, [this, id] { skipNext(id); });
    // The button is a local variable named like the method and hides it, hence the explicit this.
    connect(remove, &QToolButton::clicked, this, [this, id] { this->remove(id); });
    return card;
}

// Replaces all rows with new ones, then sets the messages and buttons that depend on the problem,
// the pause and the load state.
void SchedulePage::_redraw() {
    // The focus stays on the same control of the same entry where it can.
    QWidget *focus = focusWidget();
    QString focusEntry;
    QString focusName;
    // Has to happen while the old rows are still in place, since afterwards nothing tells which
    // entry had the focus.
    for (auto it = _rowWidgets.cbegin(); it != _rowWidgets.cend(); ++it) {
        if (focus && it.value()->isAncestorOf(focus)) {
            focusEntry = it.key();
            // From "사용: 매일 23:30 · 전체 끄기" this keeps "사용", which stays the same when the entry's
            // own text changes.
            focusName = focus->accessibleName().section(u':', 0, 0);
        }
    }
    // Later: the press that led here may still be on its way out of a row's control.
    for (QWidget *row : std::as_const(_rowWidgets)) {
        _rows->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    _rowWidgets.clear();
    for (const ScheduleEntry &entry : _content.entries) {
        QWidget *row = _row(entry);
        _rows->addWidget(row);
        row->show();
        _rowWidgets.insert(entry.id, row);
    }
    if (!focusEntry.isEmpty()) {
        // Null when the entry is no longer there, for example because it was just deleted. The
        // focus then goes to the add button, so that the keyboard still has a place on the screen.
        QWidget *again = _rowWidgets.value(focusEntry);
        const QList<QWidget *> controls =
            again ? again->findChildren<QWidget *>() : QList<QWidget *>();
        for (QWidget *control : controls) {
            // Passes over labels and other children that do not take the focus.
            if (control->focusPolicy() != Qt::NoFocus &&
                control->accessibleName().section(u':', 0, 0) == focusName) {
                control->setFocus();
                break;
            }
        }
        if (!again)
            _add->setFocus();
    }
    // A file that does not read may also leave the list empty; the problem card speaks then, and
    // this text would be misleading.
    _empty->setVisible(_loaded && _content.entries.isEmpty() && !_content.unreadable);
    const QString problem = problemText();
    _problem->setMessage(problem, true);
    _problem->setVisible(!problem.isEmpty());
    // An unread task list says nothing about what is missing, so it does not count here.
    const bool missing =
        _registered.listed && !ScheduleTasks::compare(_content, _registered.ids).missing.isEmpty();
    // While the file does not read, registering again would change nothing.
    _registerAgain->setVisible(!_content.unreadable &&
                               (missing || (!_refused.isEmpty() && !_registered.noManager)));
    // The pause includes its last day, hence >=: a pause through today still holds today, and from
    // tomorrow it reads as none.
    if (_content.pausedThrough && *_content.pausedThrough >= Clock::wallNow().date())
        _pauseText->setText(dateText(*_content.pausedThrough) +
                            QStringLiteral("까지 모든 예약을 중지했습니다."));
    else
        _pauseText->setText(QStringLiteral("휴일 중지: 없음"));
    // Follows the stored date and not the calendar, so the button stays until the date is cleared,
    // even once it has passed.
    _endPause->setVisible(_content.pausedThrough.has_value());
    // Waits for the first reload only. Adding stays possible while the file does not read, and
    // _change() then reports where the old file was kept.
    _add->setEnabled(_loaded);
}
