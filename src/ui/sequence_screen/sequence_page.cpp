/*
 * Builds the editing view of the power sequence and keeps it matched to the host. The list, the
 * pause box and the add dialog hand the wanted values to the host with setEntries() and
 * setPause(); the page keeps no sequence of its own. _redraw() fills the widgets from the host and
 * runs when the host or the registry changes or another row is chosen, so it must work at any
 * time, also before the host has loaded. The host is held by QPointer and tested before use, since
 * it may go before the page does.
 */
#include "sequence_screen/sequence_page.h"

#include "registry/device_store.h"
#include "sequence/sequence_host.h"
#include "sequence_screen/pause_spin_box.h"
#include "sequence_screen/sequence_add_dialog.h"
#include "sequence_screen/sequence_list.h"
#include "shell/still_shown.h"
#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolButton>
#include <cmath>
#include <utility>

namespace {

// Icons only this screen uses, from the same Material Icons font.
constexpr auto kAddIcon = Icons::Name(0xE145);  // add
constexpr auto kUpIcon = Icons::Name(0xE5D8);   // arrow_upward
constexpr auto kDownIcon = Icons::Name(0xE5DB); // arrow_downward

QLabel *sectionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::font(14, QFont::Medium));
    Theme::tint(label, Theme::roles().primary);
    return label;
}

} // namespace

// Creates all widgets first, then connects them, then draws once. _redraw() touches the list, the
// pause box and the buttons, so no signal may reach it before they exist.
SequencePage::SequencePage(SequenceHost *host, std::shared_ptr<DeviceStore> store,
                           std::function<void(bool)> switchAll, QWidget *parent)
    : Screen(QStringLiteral("전원 순서"), parent), _host(host), _store(std::move(store)),
      _switchAll(std::move(switchAll)) {
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(12);

    auto *intro = new QLabel(
        QStringLiteral("켤 때는 위에서부터, 끌 때는 아래에서부터 한 대씩 전원을 바꿉니다. "
                       "한 대가 확인된 뒤 정한 시간만큼 기다렸다가 다음으로 넘어갑니다."),
        body);
    intro->setWordWrap(true);
    Theme::tint(intro, Theme::roles().onSurfaceVariant);
    layout->addWidget(intro);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(4);
    // The heading takes the spare width, which keeps the four buttons together at the end of the
    // row.
    tools->addWidget(sectionLabel(QStringLiteral("순서"), body), 1);
    _add = Buttons::icon(kAddIcon, QStringLiteral("기기 추가"), body);
    _add->setObjectName(QStringLiteral("sequenceAdd"));
    _up = Buttons::icon(kUpIcon, QStringLiteral("위로 옮기기"), body);
    _up->setObjectName(QStringLiteral("sequenceUp"));
    _down = Buttons::icon(kDownIcon, QStringLiteral("아래로 옮기기"), body);
    _down->setObjectName(QStringLiteral("sequenceDown"));
    _remove = Buttons::icon(Icons::Name::Delete, QStringLiteral("순서에서 빼기"), body);
    _remove->setObjectName(QStringLiteral("sequenceRemove"));
    for (QToolButton *b : {_add, _up, _down, _remove})
        tools->addWidget(b);
    layout->addLayout(tools);

    _list = new SequenceList(body);
    _list->setObjectName(QStringLiteral("sequenceList"));
    // The list and the empty text below have the same stretch and take turns in this place;
    // _redraw() shows one of them.
    layout->addWidget(_list, 1);
    _empty = new QLabel(
        QStringLiteral("전원 순서에 기기가 없습니다. \"기기 추가\"로 저장된 기기를 넣으세요."),
        body);
    _empty->setObjectName(QStringLiteral("sequenceEmpty"));
    _empty->setWordWrap(true);
    _empty->setAlignment(Qt::AlignCenter);
    Theme::tint(_empty, Theme::roles().onSurfaceVariant);
    layout->addWidget(_empty, 1);

    auto *pauseRow = new QHBoxLayout;
    auto *pauseLabel = new QLabel(QStringLiteral("기기 사이 대기"), body);
    _pause = new PauseSpinBox(body);
    _pause->setObjectName(QStringLiteral("sequencePause"));
    _pause->setAccessibleName(QStringLiteral("기기 사이 대기 시간, 초"));
    _pause->setMinimumWidth(120);
    const auto &r = Theme::roles();
    // The focused border is one pixel thicker and the padding one pixel smaller (1 + 8 = 2 + 7, 1
    // + 12 = 2 + 11), so the number doesn't shift when the box gets the focus.
    _pause->setStyleSheet(
        QStringLiteral("QDoubleSpinBox { background: transparent; color: %1; border: 1px solid "
                       "%2; border-radius: 4px; padding: 8px 12px; } QDoubleSpinBox:focus { "
                       "border: 2px solid %3; padding: 7px 11px; }")
            .arg(r.onSurface.name(), r.outline.name(), r.primary.name()));
    pauseLabel->setBuddy(_pause);
    pauseRow->addWidget(pauseLabel, 1);
    pauseRow->addWidget(_pause);
    layout->addLayout(pauseRow);

    auto *switches = new QHBoxLayout;
    switches->setSpacing(8);
    _on = Buttons::filled(QStringLiteral("전체 켜기"), Icons::Name::Power, body);
    _on->setObjectName(QStringLiteral("sequenceOn"));
    _off = Buttons::outlined(QStringLiteral("전체 끄기"), Icons::Name::Power, body);
    _off->setObjectName(QStringLiteral("sequenceOff"));
    switches->addWidget(_on, 1);
    switches->addWidget(_off, 1);
    layout->addLayout(switches);
    setBody(body);

    connect(_add, &QToolButton::clicked, this, [this] { addBridges(); });
    // The buttons use the same list methods as the keys, so both ways end in reorderRequested and
    // _onReorder().
    connect(_up, &QToolButton::clicked, _list, [this] { _list->moveCurrent(-1); });
    connect(_down, &QToolButton::clicked, _list, [this] { _list->moveCurrent(1); });
    connect(_remove, &QToolButton::clicked, _list, &SequenceList::removeCurrent);
    connect(_list, &SequenceList::reorderRequested, this, &SequencePage::_onReorder);
    // Which of the up, down and remove buttons are enabled depends on the chosen row, so a new
    // choice needs a redraw.
    connect(_list, &QListWidget::currentRowChanged, this, &SequencePage::_redraw);
    connect(_pause, &QDoubleSpinBox::valueChanged, this, &SequencePage::_onPause);
    connect(_on, &QPushButton::clicked, this, [this] {
        if (_switchAll)
            _switchAll(true);
    });
    connect(_off, &QPushButton::clicked, this, [this] {
        if (_switchAll)
            _switchAll(false);
    });
    if (_host)
        connect(_host, &SequenceHost::changed, this, &SequencePage::_redraw);
    connect(_store.get(), &DeviceStore::changed, this, &SequencePage::_redraw);
    // Nothing has been signalled yet, and the host may have loaded long ago, so the first state is
    // drawn here.
    _redraw();
}

SequencePage::~SequencePage() = default;

void SequencePage::_redraw() {
    // Showing the list moves its chosen row, which asks for a redraw again.
    if (std::exchange(_redrawing, true))
        return;
    // Clears the flag on every way out; left set, it would stop all later redraws.
    const auto done = qScopeGuard([this] { _redrawing = false; });
    // Until the host has loaded, the page shows an empty sequence with its controls disabled.
    const bool ready = _host && _host->isLoaded();
    const QList<PowerSequence::Entry> entries =
        ready ? _host->sequence().entries : QList<PowerSequence::Entry>();
    // Looks at bridges, not entries: the list may have rows while both switch buttons stay
    // disabled.
    const bool switchable = ready && !_host->sequence().bridges.isEmpty();
    // Always: a bridge renamed or moved shows its new title and address, and one that
    // left the registry (or came back to it) its state.
    _list->setEntries(entries);
    // Asked before the list is hidden, because hiding a widget takes its focus away. When the last
    // entry is removed by key, the focus goes to the add button and the keyboard keeps a place to
    // work from.
    const bool listHadFocus = _list->hasFocus();
    _list->setVisible(!entries.isEmpty());
    _empty->setVisible(entries.isEmpty());
    if (listHadFocus && entries.isEmpty())
        _add->setFocus();
    if (ready) {
        const double seconds = double(_host->sequence().pause.count()) / 1000.0;
        // The value is set only when it differs, so a redraw doesn't rewrite the box while the
        // person is typing in it. 2500 ms compares as 2.5.
        if (std::abs(_pause->value() - seconds) > 1e-9) {
            // Without this, valueChanged would send the host's own value back to it through
            // _onPause().
            const QSignalBlocker quiet(_pause);
            _pause->setValue(seconds);
        }
    }
    // Read after setEntries(), which may have changed the chosen row.
    const int row = _list->currentRow();
    _add->setEnabled(ready);
    _up->setEnabled(ready && row > 0);
    // With 3 entries, row 0 can only go down and row 2 only up, since 2 + 1 is not below 3. With
    // no chosen row (-1) all three buttons are disabled.
    _down->setEnabled(ready && row >= 0 && row + 1 < entries.size());
    _remove->setEnabled(ready && row >= 0);
    _pause->setEnabled(ready);
    _on->setEnabled(switchable);
    _off->setEnabled(switchable);
}

void SequencePage::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    // The focus is placed on the first showing only; when the page is shown again it stays where
    // the person left it.
    if (std::exchange(_focusPlaced, true))
        return;
    // isVisibleTo() asks whether the list itself is hidden, which doesn't depend on the window
    // being on screen yet.
    if (_list->isVisibleTo(this))
        _list->setFocus();
    else
        _add->setFocus();
}

void SequencePage::_onReorder(const QList<PowerSequence::Entry> &entries) {
    if (_host)
        _host->setEntries(entries);
}

void SequencePage::_onPause(double seconds) {
    // Rounds instead of cutting off, so a product just below a whole number, such as 699.9999,
    // becomes 700 ms and not 699.
    if (_host)
        _host->setPause(std::chrono::milliseconds(std::llround(seconds * 1000.0)));
}

QCoro::Task<void> SequencePage::addBridges() {
    if (!_host || !_host->isLoaded())
        co_return;
    QList<SavedDevicePtr> candidates;
    for (const SavedDevicePtr &d : _store->devices()) {
        // Bridges already in the sequence are not offered, so the dialog can't add one a second
        // time.
        if (!_host->sequence().bridges.contains(d))
            candidates.append(d);
    }
    if (candidates.isEmpty()) {
        showMessage(QStringLiteral("더 넣을 저장된 기기가 없습니다."), 4000);
        co_return;
    }
    // Taken before the wait, as the page may close while the dialog is open. After it the page is
    // reached through shown.get(), and only once shown has been tested.
    const StillShown shown(this);
    const QList<SavedDevicePtr> chosen = co_await SequenceAddDialog::choose(this, candidates);
    if (!shown || chosen.isEmpty())
        co_return;
    SequencePage *self = shown.get();
    if (!self->_host)
        co_return;
    // The entries are read again here, not before the dialog, so changes made during the wait are
    // kept and the chosen bridges go after them.
    QList<PowerSequence::Entry> entries = self->_host->sequence().entries;
    for (const SavedDevicePtr &d : chosen)
        entries.append({BridgeRef::of(*d), d});
    self->_host->setEntries(entries);
    // Chooses the last row the list has by now, which is the last bridge added once the host's
    // change has been drawn.
    self->_list->setCurrentRow(self->_list->count() - 1);
    self->_list->setFocus();
}
