/*
 * Mirrors a run on screen by listening to its signals; the one thing it asks of the run is to
 * stop. _watch() ties the page to a run and makes one list row for each step. From then on
 * stepChanged refreshes a single row, phaseChanged refreshes the headline, the buttons and the
 * timer, and the timer keeps the times moving while the run goes on. Host and run are held by
 * QPointer, so a run deleted elsewhere reads as null, and the methods that draw test for that
 * first.
 */
#include "sequence_screen/sequence_run_page.h"

#include "sequence/sequence_host.h"
#include "sequence_screen/sequence_row_delegate.h"
#include "sequence_screen/sequence_words.h"
#include "shell/screen_stack.h"
#include "shell/top_bar.h"
#include "style/shown_text.h"
#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace std::chrono_literals;

namespace {

constexpr auto kStopIcon = Icons::Name(0xE047); // stop

} // namespace

SequenceRunPage::SequenceRunPage(SequenceHost *host, QWidget *parent)
    : Screen(QStringLiteral("전원 순서 진행"), parent), _host(host) {
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(8);
    _headline = new QLabel(body);
    _headline->setObjectName(QStringLiteral("sequenceHeadline"));
    _headline->setFont(Theme::font(20));
    _headline->setWordWrap(true);
    layout->addWidget(_headline);
    _elapsed = new QLabel(body);
    _elapsed->setObjectName(QStringLiteral("sequenceElapsed"));
    // Named once: the time changes every second, and a screen reader is not to read
    // each change out. Its value is the description.
    _elapsed->setAccessibleName(QStringLiteral("경과 시간"));
    Theme::tint(_elapsed, Theme::roles().onSurfaceVariant);
    // The buttons stand at the top: the announcements at the bottom never cover "중지".
    auto *row = new QHBoxLayout;
    row->addWidget(_elapsed, 1);
    _stop = Buttons::filled(QStringLiteral("중지"), kStopIcon, body);
    _stop->setObjectName(QStringLiteral("sequenceStop"));
    _close = Buttons::text(QStringLiteral("닫기"), body);
    _close->setObjectName(QStringLiteral("sequenceClose"));
    row->addWidget(_stop);
    row->addWidget(_close);
    layout->addLayout(row);

    _steps = new QListWidget(body);
    _steps->setObjectName(QStringLiteral("sequenceSteps"));
    _steps->setItemDelegate(new SequenceRowDelegate(_steps));
    _steps->setStyleSheet(SequenceRowDelegate::listStyleSheet());
    _steps->setSelectionMode(QAbstractItemView::SingleSelection);
    _steps->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _steps->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _steps->setAccessibleName(QStringLiteral("기기별 진행 상황"));
    layout->addWidget(_steps, 1);

    setBody(body);

    // The run is looked up at the click, not captured here, so the button reaches whichever run
    // the page watches by then.
    connect(_stop, &QPushButton::clicked, this, [this] {
        if (_run)
            _run->stop();
    });
    connect(_close, &QPushButton::clicked, this, [this] {
        // pop() takes off the top screen, so without this test a click while another screen lies
        // above would close that one.
        if (stack() && stack()->top() == this)
            stack()->pop();
    });
    _timer.setInterval(250ms);
    connect(&_timer, &QTimer::timeout, this, &SequenceRunPage::_tick);
    // This comes last because _watch() and _redraw() use the labels, buttons, list and timer set
    // up above. Without a host the page just says that no run is under way.
    if (_host) {
        connect(_host, &SequenceHost::runStarted, this, &SequenceRunPage::_watch);
        _watch(_host->run());
    } else {
        _redraw();
    }
}

SequenceRunPage::~SequenceRunPage() = default;

void SequenceRunPage::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    // Focus already inside the page is left where it is. isVisibleTo() goes by whether the button
    // itself was hidden, not by whether the window is on screen yet.
    if (!focusWidget() || focusWidget() == this)
        (_stop->isVisibleTo(this) ? _stop : _close)->setFocus();
}

void SequenceRunPage::_watch(SequenceRun *run) {
    // Signals of the former run would otherwise go on redrawing rows that now belong to the new
    // one. If that run is already deleted, Qt has dropped its connections.
    if (_run)
        disconnect(_run, nullptr, this, nullptr);
    _run = run;
    _steps->clear();
    if (run) {
        topBar()->setTitle(run->switchesOn() ? QStringLiteral("전체 켜기")
                                             : QStringLiteral("전체 끄기"));
        // Empty rows come first: _redrawStep() ignores an index the list has no row for. They are
        // filled in the loop further down.
        for (int i = 0; i < run->steps().size(); ++i)
            _steps->addItem(new QListWidgetItem);
        connect(run, &SequenceRun::stepChanged, this, &SequenceRunPage::_redrawStep);
        connect(run, &SequenceRun::phaseChanged, this, &SequenceRunPage::_redraw);
        _steps->setCurrentRow(0);
    }
    for (int i = 0; run && i < run->steps().size(); ++i)
        _redrawStep(i);
    // Runs for a null run too, which sets the "no run" headline, shows the close button and stops
    // the timer.
    _redraw();
}

void SequenceRunPage::_redraw() {
    const bool running = _run && !_run->hasEnded();
    const QString headline =
        _run ? SequenceWords::headline(*_run) : QStringLiteral("진행 중인 전원 순서가 없습니다.");
    // Set only when it changes: a label announces every new text.
    if (_headline->text() != headline)
        _headline->setText(headline);
    // Has to be read before the button is hidden, since hiding a widget takes its focus away. The
    // focus then goes to the close button, which has just been shown in its place.
    const bool stopHadFocus = _stop->hasFocus();
    _stop->setVisible(running);
    _close->setVisible(!running);
    if (stopHadFocus && !running)
        _close->setFocus();
    // The selection follows the step under way. Between steps current() may be negative, and the
    // selection then stays where it was.
    if (running && _run->current() >= 0)
        _steps->setCurrentRow(_run->current());
    if (running)
        _timer.start();
    else
        _timer.stop();
    // With the timer just stopped at the end of a run, this last call is what leaves the final
    // time on the label.
    _tick();
}

void SequenceRunPage::_redrawStep(int index) {
    if (!_run || index < 0 || index >= _steps->count())
        return;
    const SequenceRun::Step &step = _run->steps().at(index);
    const SavedDevice &d = *step.device;
    QString word = SequenceWords::stepWord(step.state, _run->switchesOn());
    // A waiting step has not begun, so its word stands without a time.
    if (step.state != SequenceRun::StepState::Waiting)
        word += QStringLiteral("  ") + SequenceWords::seconds(_run->stepElapsed(index));
    QListWidgetItem *row = _steps->item(index);
    row->setData(Qt::DisplayRole, shownText(d.title()));
    row->setData(SequenceRowDelegate::DetailRole,
                 d.ip + (step.viaRelay ? QStringLiteral(" · 원격 연결") : QString()));
    // Steps count from 0, the badge from 1.
    row->setData(SequenceRowDelegate::NumberRole, index + 1);
    row->setData(SequenceRowDelegate::StateRole, word);
    row->setData(SequenceRowDelegate::StateColorRole, SequenceWords::stepColor(step.state));
    row->setData(Qt::AccessibleTextRole, SequenceWords::stepAccessibleText(*_run, index));
}

void SequenceRunPage::_tick() {
    if (!_run) {
        _elapsed->clear();
        return;
    }
    const QString text = QStringLiteral("경과 ") + SequenceWords::seconds(_run->elapsed());
    _elapsed->setText(text);
    _elapsed->setAccessibleDescription(text);
    const int current = _run->current();
    // A step being switched has a time that grows between signals, so its row is redrawn with the
    // tick. Other rows change through stepChanged.
    if (current >= 0 && _run->steps().at(current).state == SequenceRun::StepState::Switching)
        _redrawStep(current);
}
