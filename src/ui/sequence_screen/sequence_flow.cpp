/*
 * Connects the sequence's host with the screens: it opens views, starts runs and reports on them.
 * switchAll() is the one way to a start, and it checks for a run under way, then for an empty
 * sequence, then asks before switching off. When the host reports a started run, the flow listens
 * to its signals, announces settled steps, asks about unconfirmed ones and shows or hides the top
 * bar's button. The host, the screens and the button are held by QPointer and tested before use,
 * because they may be gone when a signal or an answer comes.
 */
#include "sequence_screen/sequence_flow.h"

#include "sequence/sequence_host.h"
#include "sequence_screen/sequence_page.h"
#include "sequence_screen/sequence_run_page.h"
#include "sequence_screen/sequence_words.h"
#include "shell/dialogs.h"
#include "shell/modal_dialog.h"
#include "shell/screen_stack.h"
#include "shell/top_bar.h"

#include <QPushButton>
#include <QToolButton>

namespace {

constexpr auto kRunningIcon = Icons::Name(0xE422); // timelapse
// How long a step's result stays on screen.
constexpr int kAnnounceMs = 4000;

} // namespace

SequenceFlow::SequenceFlow(SequenceHost *host, std::shared_ptr<DeviceStore> store,
                           ScreenStack *screens, QObject *parent)
    : QObject(parent), _host(host), _store(std::move(store)), _screens(screens) {
    connect(host, &SequenceHost::runStarted, this, &SequenceFlow::_onRunStarted);
    connect(host, &SequenceHost::saveFailed, this,
            [this] { _announce(QStringLiteral("전원 순서를 저장하지 못했습니다.")); });
}

QCoro::Task<void> SequenceFlow::switchAll(bool on) {
    if (!_host || !_screens)
        co_return;
    if (_host->isRunning()) {
        // The screen is opened before the message, since _announce() writes on whichever screen is
        // on top at that moment.
        openRun();
        _announce(QStringLiteral("전원 순서가 이미 진행 중입니다."));
        co_return;
    }
    // A host that has not loaded yet counts as zero bridges and takes the same path as an empty
    // sequence.
    const qsizetype count = _host->isLoaded() ? _host->sequence().bridges.size() : 0;
    if (count == 0) {
        openSequence();
        _announce(QStringLiteral("전원 순서에 기기가 없습니다."));
        co_return;
    }
    // The flow itself may be destroyed while the question is open. After the wait self is tested
    // before _host, because _host is a member and can't be read once the flow is gone.
    QPointer<SequenceFlow> self(this);
    if (!on) {
        const bool yes = co_await Dialogs::confirm(_screens->top(), QStringLiteral("전체 끄기"),
                                                   SequenceWords::offQuestion(count),
                                                   QStringLiteral("취소"), QStringLiteral("끄기"));
        if (!yes || !self || !_host)
            co_return;
    }
    // When start() refuses but a run is under way, for example one begun while the question was
    // open, that run is shown instead.
    if (_host->start(on))
        openRun();
    else if (_host->isRunning())
        openRun();
}

void SequenceFlow::openSequence() {
    if (!_screens || !_host)
        return;
    if (qobject_cast<SequencePage *>(_screens->top()))
        return;
    // The page's callback holds a guarded pointer, so a press after the flow has gone does
    // nothing.
    _screens->push(new SequencePage(_host, _store, [self = QPointer<SequenceFlow>(this)](bool on) {
        if (self)
            self->switchAll(on);
    }));
}

void SequenceFlow::openRun() {
    if (!_screens || !_host)
        return;
    if (qobject_cast<SequenceRunPage *>(_screens->top()))
        return;
    _screens->push(new SequenceRunPage(_host));
}

void SequenceFlow::attach(TopBar *bar) {
    bar->addMenuItem(QStringLiteral("전원 순서"), [this] { openSequence(); });
    // The returned task is dropped here: a QCoro task starts at once and goes on to its end
    // without a holder.
    bar->addMenuItem(QStringLiteral("전체 켜기"), [this] { switchAll(true); });
    bar->addMenuItem(QStringLiteral("전체 끄기"), [this] { switchAll(false); });
    _running = bar->addAction(kRunningIcon, QStringLiteral("전원 순서 진행 중"));
    _running->setObjectName(QStringLiteral("sequenceRunning"));
    connect(_running, &QToolButton::clicked, this, &SequenceFlow::openRun);
    _redrawRunning();
}

void SequenceFlow::_onRunStarted(SequenceRun *run) {
    // These lambdas are called by the run's own signals, so the run exists whenever they start.
    // _ask() gets a QPointer because it goes on after the signal has returned.
    connect(run, &SequenceRun::stepChanged, this,
            [this, run](int index) { _onStepChanged(run, index); });
    connect(run, &SequenceRun::decisionNeeded, this,
            [this, run](int index) { _ask(QPointer<SequenceRun>(run), index); });
    connect(run, &SequenceRun::ended, this, [this, run] {
        // The progress view's headline says it already, and a screen reader hears the
        // headline change: a message would only repeat it. Elsewhere the end is told.
        if (!_screens || !qobject_cast<SequenceRunPage *>(_screens->top()))
            _announce(SequenceWords::headline(*run));
        _redrawRunning();
    });
    _redrawRunning();
}

void SequenceFlow::_onStepChanged(SequenceRun *run, int index) {
    // Only states that settle a step are announced; the others pass silently, so a step doesn't
    // talk over its own result.
    switch (run->steps().at(index).state) {
    case SequenceRun::StepState::Confirmed:
    case SequenceRun::StepState::AlreadySo:
    case SequenceRun::StepState::NotConfirmed:
    case SequenceRun::StepState::Skipped:
    case SequenceRun::StepState::Locked:
        _announce(SequenceWords::stepResult(*run, index));
        break;
    default:
        break;
    }
}

QCoro::Task<void> SequenceFlow::_ask(QPointer<SequenceRun> run, int index) {
    if (!run || !_screens)
        co_return;
    auto *dialog = new ModalDialog(_screens, QStringLiteral("확인되지 않았습니다"));
    dialog->setObjectName(QStringLiteral("sequenceQuestion"));
    dialog->setText(SequenceWords::notConfirmedText(*run, index));
    // The run needs a decision, so the question can't be waved away: it closes by one of its
    // buttons or by the end of the run.
    dialog->setDismissable(false);
    dialog->addButton(QStringLiteral("중지"), int(SequenceRun::Decision::Stop));
    dialog->addButton(QStringLiteral("건너뛰기"), int(SequenceRun::Decision::Skip));
    QPushButton *retry =
        dialog->addButton(QStringLiteral("다시 시도"), int(SequenceRun::Decision::Retry), true);
    dialog->setInitialFocus(retry);
    // Stopped elsewhere (the progress view's button): the question is gone with it.
    connect(run, &SequenceRun::ended, dialog, [dialog] { dialog->finish(std::nullopt); });
    const std::optional<QVariant> answer = co_await dialog->run();
    // The run may have been deleted during the wait, and there is no answer when it ended first.
    // The number is the Decision given to addButton() above.
    if (run && answer)
        run->decide(SequenceRun::Decision(answer->toInt()));
}

void SequenceFlow::_announce(const QString &text) {
    if (!_screens)
        return;
    if (Screen *top = _screens->top())
        top->showMessage(text, kAnnounceMs);
}

void SequenceFlow::_redrawRunning() {
    // Asks the host each time instead of keeping a flag, so it can be called after any change.
    if (_running)
        _running->setVisible(_host && _host->isRunning());
}
