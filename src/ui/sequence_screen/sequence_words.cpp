/*
 * Builds the texts and picks the colours for a run and its steps, and keeps no state of its own:
 * everything is read from the run at the call. stepWord(), seconds(), pause() and lockDetail()
 * make the small pieces; the result, screen reader and headline texts are put together from them.
 * Device titles go through shownText() before they enter a text. Functions that take an index need
 * one that is valid for the run's steps.
 */
#include "sequence_screen/sequence_words.h"

#include "style/shown_text.h"
#include "style/theme.h"

#include <cmath>

using State = SequenceRun::StepState;

namespace SequenceWords {

// The direction matters just for the states that name one; the others read the same for switching
// on and off. The switch has no default, so a compiler can warn when a new state lacks a word.
QString stepWord(State state, bool on) {
    switch (state) {
    case State::Waiting:
        return QStringLiteral("대기");
    case State::Switching:
        return on ? QStringLiteral("켜는 중") : QStringLiteral("끄는 중");
    case State::Confirmed:
        return on ? QStringLiteral("켜짐 확인") : QStringLiteral("꺼짐 확인");
    case State::AlreadySo:
        return on ? QStringLiteral("이미 켜져 있음") : QStringLiteral("이미 꺼져 있음");
    case State::NotConfirmed:
        return QStringLiteral("확인 안 됨");
    case State::Skipped:
        return QStringLiteral("건너뜀");
    case State::Stopped:
        return QStringLiteral("중지됨");
    case State::Locked:
        return QStringLiteral("잠김 · 건너뜀");
    }
    return {};
}

// Green covers both ways of reaching the wanted state, amber the three ways a step ends without
// being carried through.
QColor stepColor(State state) {
    const auto &r = Theme::roles();
    switch (state) {
    case State::Confirmed:
    case State::AlreadySo:
        return Theme::greenAccent();
    case State::Switching:
        return r.primary;
    case State::NotConfirmed:
        return r.error;
    case State::Skipped:
    case State::Stopped:
    case State::Locked:
        return Theme::amber();
    case State::Waiting:
        break;
    }
    return r.onSurfaceVariant;
}

// The count is in microseconds, so dividing by 1e5 gives tenths, rounded half up before
// formatting: 2,349,000 becomes 23 and reads "2.3초", while 2,350,000 becomes 24 and reads "2.4초".
QString seconds(Clock::Duration duration) {
    const double tenths = std::round(double(duration.count()) / 1e5);
    return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral("초");
}

// The particular refusals are tested first; any other one falls to the general sentence, and a
// step without a refusal gives an empty text, which callers use to leave the detail out.
QString lockDetail(const SequenceRun::Step &step) {
    if (step.refusal == OperationOutcome::Refusal::ChannelOn)
        return QStringLiteral("잠긴 채널이 켜져 있어 끄지 않았습니다.");
    if (step.refusal == OperationOutcome::Refusal::Unreadable)
        return QStringLiteral("잠금 정보를 읽지 못해 보내지 않았습니다.");
    if (step.refusal == OperationOutcome::Refusal::MaskUnknown)
        return QStringLiteral("채널 상태를 읽지 못해 보내지 않았습니다.");
    if (step.refusal)
        return QStringLiteral("잠긴 기기라 보내지 않았습니다.");
    return {};
}

QString secondsNumber(double seconds) {
    // To the millisecond, as the sequence's file keeps it.
    return QString::number(std::round(seconds * 1000.0) / 1000.0, 'g', 10);
}

QString pause(std::chrono::milliseconds pause) {
    return secondsNumber(double(pause.count()) / 1000.0) + QStringLiteral("초");
}

QString stepResult(const SequenceRun &run, int index) {
    const SequenceRun::Step &step = run.steps().at(index);
    // Title and word go into one arg() call, which fills both places at once. In separate calls a
    // title containing "%4" would have the word put inside it.
    QString text =
        QStringLiteral("%1/%2 %3: %4")
            .arg(index + 1)
            .arg(run.steps().size())
            .arg(shownText(step.device->title()), stepWord(step.state, run.switchesOn()));
    if (const QString detail = lockDetail(step); !detail.isEmpty())
        text += QStringLiteral(" · ") + detail;
    return text;
}

// Unlike stepResult() this also carries the address and, once the step has begun, its time, with
// commas between the parts.
QString stepAccessibleText(const SequenceRun &run, int index) {
    const SequenceRun::Step &step = run.steps().at(index);
    QString text = QStringLiteral("%1/%2, %3, %4, %5")
                       .arg(index + 1)
                       .arg(run.steps().size())
                       .arg(shownText(step.device->title()), step.device->ip,
                            stepWord(step.state, run.switchesOn()));
    if (const QString detail = lockDetail(step); !detail.isEmpty())
        text += QStringLiteral(", ") + detail;
    if (step.state != State::Waiting)
        text += QStringLiteral(", ") + seconds(run.stepElapsed(index));
    return text;
}

QString headline(const SequenceRun &run) {
    const bool on = run.switchesOn();
    const int i = run.current();
    const qsizetype count = run.steps().size();
    // A negative current() means no step is under way; the title then stays empty and at() is not
    // called.
    const QString title = i >= 0 ? shownText(run.steps().at(i).device->title()) : QString();
    switch (run.phase()) {
    case SequenceRun::Phase::Running:
        // The run has started but has not taken up its first step.
        if (i < 0)
            return on ? QStringLiteral("켜기 시작") : QStringLiteral("끄기 시작");
        return QStringLiteral("%1/%2 %3 %4")
            .arg(i + 1)
            .arg(count)
            .arg(title, stepWord(State::Switching, on));
    case SequenceRun::Phase::Pausing:
        return QStringLiteral("다음 기기까지 %1 기다리는 중").arg(pause(run.settings().pause));
    case SequenceRun::Phase::Deciding:
        return QStringLiteral("%1/%2 %3 확인 안 됨").arg(i + 1).arg(count).arg(title);
    case SequenceRun::Phase::Completed: {
        // Within this case the name means a counter of steps in a given state and hides the total
        // above.
        const auto count = [&run](State state) {
            return std::count_if(run.steps().cbegin(), run.steps().cend(),
                                 [state](const SequenceRun::Step &s) { return s.state == state; });
        };
        const auto skipped = count(State::Skipped);
        const auto locked = count(State::Locked);
        // One locked step is enough to rule out the "all" sentence, whatever allConfirmed() says.
        if (run.allConfirmed() && !locked)
            return on ? QStringLiteral("모두 켜졌습니다.") : QStringLiteral("모두 꺼졌습니다.");
        if (!skipped)
            return QStringLiteral("마쳤습니다. 잠겨 있어 건너뛴 기기 %1대").arg(locked);
        if (!locked)
            return QStringLiteral("마쳤습니다. 건너뛴 기기 %1대").arg(skipped);
        // Locked steps are a state apart from skipped ones, so the total adds both: 2 skipped and
        // 1 locked read as 3 passed over, 1 of them locked.
        return QStringLiteral("마쳤습니다. 건너뛴 기기 %1대 (잠김 %2대)")
            .arg(skipped + locked)
            .arg(locked);
    }
    case SequenceRun::Phase::Stopped:
        break;
    }
    // Reached for a stopped run. A name in busyWith() means it never began because another program
    // had the sequence; without one it was stopped under way.
    if (!run.busyWith().isEmpty())
        return QStringLiteral("다른 프로그램이 전원 순서를 진행하고 있어 시작하지 않았습니다. (") +
               shownText(run.busyWith()) + u')';
    return QStringLiteral("중지했습니다.");
}

QString offQuestion(qsizetype count) {
    return QStringLiteral("QX7D %1대의 전원을 역순으로 하나씩 끕니다.").arg(count);
}

QString notConfirmedText(const SequenceRun &run, int index) {
    const SequenceRun::Step &step = run.steps().at(index);
    const Clock::Duration limit = run.settings().stepLimit;
    // A limit of whole seconds is shown without a decimal: 30,000,000 µs reads "30초", 2,500,000 µs
    // reads "2.5초".
    const QString within = limit.count() % 1000000 == 0
                               ? QString::number(limit.count() / 1000000) + QStringLiteral("초")
                               : seconds(limit);
    return QStringLiteral("%1의 전원이 %2 안에 %3 않았습니다.")
        .arg(shownText(step.device->title()), within,
             run.switchesOn() ? QStringLiteral("켜지지") : QStringLiteral("꺼지지"));
}

} // namespace SequenceWords
