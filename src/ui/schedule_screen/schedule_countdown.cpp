/*
 * Shows a strip that counts down to the soonest entry that runs once, and lets the person cancel
 * that entry. A reload stores the content of the file in memory and hands over to _redraw(), which
 * picks the entry and sets the label, the timer and the visibility. While an entry is pending, the
 * timer calls _redraw() each second on the stored content, so a tick does not load the file.
 * cancel() edits the file first, removes the task second and then reloads.
 */
#include "schedule_screen/schedule_countdown.h"

#include "base/clock.h"
#include "base/file_watch.h"
#include "schedule/schedule_time.h"
#include "schedule_screen/schedule_words.h"
#include "shell/screen.h"
#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

// How long a message stays on the screen.
constexpr int kMessageMs = 4000;

} // namespace

ScheduleCountdown::ScheduleCountdown(ScheduleTasks::Settings tasks, QWidget *parent)
    : QFrame(parent), _tasks(std::move(tasks)) {
    // The style sheet below selects by this name, which keeps the background off the child
    // widgets.
    setObjectName(QStringLiteral("scheduleCountdown"));
    const auto &r = Theme::roles();
    setStyleSheet(
        QStringLiteral("#scheduleCountdown { background: %1; }").arg(r.secondaryContainer.name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("scheduleCountdownText"));
    _label->setFont(Theme::entryLineFont());
    Theme::tint(_label, r.onSecondaryContainer);
    layout->addWidget(_label, 1);
    _cancel = Buttons::text(QStringLiteral("취소"), this);
    _cancel->setObjectName(QStringLiteral("scheduleCountdownCancel"));
    layout->addWidget(_cancel);
    connect(_cancel, &QPushButton::clicked, this, [this] { cancel(); });

    _watch = new FileWatch([] { return QStringList{ScheduleFile::location()}; },
                           FileWatch::Folders::Always, this);
    connect(_watch, &FileWatch::changed, this, [this] { reload(); });
    _tick.setInterval(1000);
    connect(&_tick, &QTimer::timeout, this, &ScheduleCountdown::_redraw);
    hide();
    // From the event loop: by then the strip has its place on a screen.
    QTimer::singleShot(0, this, [this] { reload(); });
}

ScheduleCountdown::~ScheduleCountdown() = default;

QString ScheduleCountdown::remaining(qint64 seconds) {
    // A due time that has just passed reads "0분 0초", not a negative time.
    seconds = std::max<qint64>(seconds, 0);
    // 3599 seconds still read "59분 59초"; 3600 read "1시간 0분", and from there on the seconds are
    // dropped.
    if (seconds >= 3600)
        return QStringLiteral("%1시간 %2분").arg(seconds / 3600).arg(seconds % 3600 / 60);
    return QStringLiteral("%1분 %2초").arg(seconds / 60).arg(seconds % 60);
}

QCoro::Task<void> ScheduleCountdown::reload() {
    // The strip may be deleted while the file loads. The guarded pointer is null then, and no
    // member may be touched after the await.
    const QPointer<ScheduleCountdown> shown(this);
    const ScheduleFile::Content content = co_await ScheduleFile::load();
    if (!shown)
        co_return;
    _content = content;
    _redraw();
    emit reloaded();
}

QString ScheduleCountdown::text() const {
    // isVisibleTo() tells whether the strip would show if its parent did, so the text is there
    // even while the whole home screen is hidden. Without a parent the label's text is returned
    // either way.
    return isVisibleTo(parentWidget()) || !parentWidget() ? _label->text() : QString();
}

void ScheduleCountdown::_redraw() {
    if (_content.unreadable) {
        // Said where the person looks first, for as long as it lasts: nothing runs.
        _pending.clear();
        // With no tick running, the message stays until a reload brings content that reads. The
        // cleared id makes cancel() do nothing meanwhile.
        _tick.stop();
        _label->setText(QStringLiteral("예약 파일(%1)을 읽지 못해 예약이 실행되지 않습니다.")
                            .arg(QFileInfo(ScheduleFile::location()).fileName()));
        _cancel->hide();
        show();
        return;
    }
    _cancel->show();
    const QDateTime now = Clock::wallNow();
    // Points into _content.entries, so it holds only as long as that list is left alone, as it is
    // within this call.
    const ScheduleEntry *soonest = nullptr;
    QDateTime due;
    for (const ScheduleEntry &entry : _content.entries) {
        if (entry.isWeekly())
            continue;
        const Occurrence next = ScheduleTime::nextRun(entry, now, _content.pausedThrough);
        // Only a strictly earlier due replaces the choice: of two entries due at the same moment,
        // the one listed first is shown.
        if (next.isValid() && (!soonest || next.due < due)) {
            soonest = &entry;
            due = next.due;
        }
    }
    if (!soonest) {
        _pending.clear();
        _tick.stop();
        hide();
        return;
    }
    _pending = soonest->id;
    _due = due;
    const QString action = ScheduleWords::action(soonest->action, {});
    // Rounded up to whole seconds: with 400 ms left, (400 + 999) / 1000 gives 1, so the strip
    // reads zero only once the time has come.
    _label->setText(action + QStringLiteral("까지 ") + remaining((now.msecsTo(due) + 999) / 1000));
    _cancel->setAccessibleName(QStringLiteral("취소: ") + action);
    // start() on a running timer begins its interval again, so a reload in mid-second would put
    // off the next tick.
    if (!_tick.isActive())
        _tick.start();
    show();
}

QCoro::Task<void> ScheduleCountdown::cancel() {
    // Copied before the first await: a tick or a reload may move _pending to another entry
    // meanwhile, and the one to delete is the one shown at the press.
    const QString id = _pending;
    if (id.isEmpty())
        co_return;
    const QPointer<ScheduleCountdown> shown(this);
    // A copy, so that the task can still be removed after the strip itself is gone.
    const ScheduleTasks tasks = _tasks;
    // Named before the await (see BesideRegistry::update).
    const std::function<bool(ScheduleFile::Content &)> drop = [id](ScheduleFile::Content &c) {
        return c.entries.removeIf([&id](const ScheduleEntry &e) { return e.id == id; }) > 0;
    };
    if (!co_await ScheduleFile::update(drop)) {
        // The entry is still in the file: its task stays, so that it runs as the file
        // says, and the person learns that it was not cancelled.
        for (QWidget *w = shown ? shown->parentWidget() : nullptr; w; w = w->parentWidget()) {
            // The search goes up from the strip's parent, and the nearest Screen shows the
            // message. If the strip has been deleted, the loop does not start.
            if (auto *screen = qobject_cast<Screen *>(w)) {
                screen->showMessage(QStringLiteral("예약을 취소하지 못했습니다."), kMessageMs);
                break;
            }
        }
        co_return;
    }
    // A task left behind finds no entry when it starts, and does nothing.
    std::ignore = co_await tasks.remove(id);
    if (shown)
        co_await shown->reload();
}
