#include "device/device_page.h"

#include "device/device_details.h"
#include "device/device_headline.h"
#include "device/power_chart.h"
#include "link/device_poll.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "panel/device_panel.h"
#include "panel/device_panel_inputs.h"
#include "setup/setup_page.h"
#include "shell/dialogs.h"
#include "shell/modal_dialog.h"
#include "shell/screen_stack.h"
#include "shell/still_shown.h"
#include "shell/top_bar.h"
#include "style/theme.h"
#include "widgets/card.h"
#include "widgets/on_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

namespace {

constexpr int kMessageMs = 4000;

} // namespace

const QString DevicePage::useNotTakenText =
    QStringLiteral("채널 설정이 바뀌지 않았습니다. 장비(HM-4SV)의 프로그램이 이 기능을 "
                   "지원하는지 확인해 주세요.");

DevicePage::DevicePage(std::shared_ptr<DeviceStore> store, SavedDevicePtr device, QWidget *parent,
                       DevicePageTimes times, std::shared_ptr<OrderService> orders)
    : Screen(device->title(), parent), _store(std::move(store)), _device(std::move(device)),
      _times(times), _orders(std::move(orders)) {
    if (!_orders)
        _orders = std::make_shared<OrderService>(std::make_shared<LogWriter>());
    QToolButton *edit = topBar()->addAction(Icons::Name::Edit, QStringLiteral("별명"));
    edit->setObjectName(QStringLiteral("renameAction"));
    connect(edit, &QToolButton::clicked, this, [this] { rename(); });
    QToolButton *bin = topBar()->addAction(Icons::Name::Delete, QStringLiteral("목록에서 지우기"));
    bin->setObjectName(QStringLiteral("removeAction"));
    connect(bin, &QToolButton::clicked, this, [this] { remove(); });

    const auto &roles = Theme::roles();
    // One column, centred, at most 520 wide, that scrolls.
    QWidget *column = setColumnBody(QMargins(16, 8, 16, 24));
    auto *cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);

    auto *first = new Card(column);
    auto *layout = new QVBoxLayout(first);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    _headline = new QLabel(first);
    _headline->setObjectName(QStringLiteral("headline"));
    _headline->setFont(Theme::font(24, QFont::Bold));
    _headline->setTextFormat(Qt::PlainText);
    _headline->setWordWrap(true);
    layout->addWidget(_headline);
    _explanation = new QLabel(first);
    _explanation->setObjectName(QStringLiteral("explanation"));
    _explanation->setFont(Theme::font(12));
    _explanation->setWordWrap(true);
    _explanation->setContentsMargins(0, 8, 0, 0);
    Theme::tint(_explanation, roles.onSurfaceVariant);
    _explanation->hide();
    layout->addWidget(_explanation);
    layout->addSpacing(16);
    _panel = new DevicePanel(first);
    // The first card's surface: the panel paints it around its drawing and so repaints
    // alone while a lamp fades.
    _panel->setBackdrop(roles.surfaceContainerLow);
    layout->addWidget(_panel);
    layout->addSpacing(10);
    _legend = new QLabel(
        QStringLiteral("검은 버튼으로 채널을 켜고 끕니다 · 초록 테 = 켜 둔 채널 · DATA 아래 버튼 "
                       "= 전원"),
        first);
    _legend->setObjectName(QStringLiteral("legend"));
    _legend->setFont(Theme::font(12));
    _legend->setWordWrap(true);
    Theme::tint(_legend, roles.onSurfaceVariant);
    layout->addWidget(_legend);
    cards->addWidget(first);

    _details = new DeviceDetails(column);
    connect(_details, &DeviceDetails::changeNetworkRequested, this, &DevicePage::openSetup);
    cards->addWidget(_details);
    _chart = new PowerChart(column, _times.chartMove);
    cards->addWidget(_chart);
    cards->addStretch(1);

    connect(_store.get(), &DeviceStore::removedElsewhere, this, &DevicePage::_onRemovedElsewhere);
    // Another program may rename the bridge meanwhile.
    connect(_store.get(), &DeviceStore::changed, this,
            [this] { topBar()->setTitle(_device->title()); });

    _state.bridgeVersion = _device->version;
    _redraw();
    poll();
    _timer.setInterval(_times.pollInterval);
    connect(&_timer, &QTimer::timeout, this, [this] { poll(); });
    _timer.start();
}

DevicePage::~DevicePage() {
    // A dialog of this screen goes with it, without an answer: it stands over the
    // window, not inside the screen, and would otherwise stay open over the home screen
    // with a question about a screen that is gone.
    if (_dialog)
        _dialog->finish(std::nullopt);
}

bool DevicePage::event(QEvent *event) {
    const bool handled = Screen::event(event);
    // Joining the stack polishes the screen's widgets again, and the style then gives
    // each the palette it had when it was first polished: the headline, coloured
    // since, takes its colour again.
    if (event->type() == QEvent::ParentChange)
        Theme::tint(_headline, DeviceHeadline::of(_state).color);
    return handled;
}

void DevicePage::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    // Shown over another screen, it starts with the focus on itself rather than on the
    // top bar's back control; Tab goes on to the actions and the panel.
    QWidget *focus = focusWidget();
    if (!focus || focus == topBar()->backButton())
        setFocus();
}

Qx7d DevicePage::_dev() {
    if (!_link)
        _link.emplace(_device->link());
    return *_link;
}

QCoro::Task<void> DevicePage::poll(bool now) {
    const StillShown shown(this);
    if (_state.busy || !shown)
        co_return;
    const Qx7d link = _dev();
    // While the relay carries the answers only every second tick polls. A tick that
    // finds a poll running has returned above and flips nothing.
    if (!now && link.viaCloud()) {
        _state.relaySkip = !_state.relaySkip;
        if (_state.relaySkip)
            co_return;
    }
    _state.busy = true;
    bool useNotTaken = false;
    try {
        const DeviceReading reading = co_await DevicePoll::run(link, _state.pollCount);
        if (!shown)
            co_return;
        _state.takePoll(reading);
        for (const std::shared_ptr<PlacedOrder> &order : {_powerOrder, _useOrder}) {
            if (order)
                order->take(reading.status);
        }
        useNotTaken = _showSettled();
        _chart->add(reading.status, Clock::now());
        if (reading.status)
            blinkData();
    } catch (...) {
        // A poll that failed ends like one that got no answer.
    }
    if (!shown)
        co_return;
    _state.busy = false;
    _state.checking = false;
    if (useNotTaken)
        showMessage(useNotTakenText, kMessageMs);
    _redraw();
    emit pollFinished();
}

void DevicePage::toggleChannel(int index) {
    const std::optional<qint64> mask = _state.toggledMask(index);
    if (!mask)
        return;
    const std::shared_ptr<PlacedOrder> order =
        _orders->place(OrderTarget::of(*_device), Order::channels(*mask, _state.shownUseMask()),
                       OperationOrder::Source::Screen);
    // A second press before the first was settled starts from the pending mask and
    // restarts the time limit; the first ends as the second does.
    if (_useOrder)
        _useOrder->supersededBy(order);
    _useOrder = order;
    _state.pendingUse = *mask;
    _redraw();
    _order(order);
    followUp();
}

void DevicePage::power(bool on) {
    const std::shared_ptr<PlacedOrder> order =
        _orders->place(OrderTarget::of(*_device), Order::power(on), OperationOrder::Source::Screen);
    _powerOrder = order;
    _state.pendingPower = on;
    _redraw();
    _order(order);
    followUp();
}

// The order is already on its way when this starts; its answer, if the screen is
// still shown, goes to applied().
QCoro::Task<void> DevicePage::_order(std::shared_ptr<PlacedOrder> order) {
    const StillShown shown(this);
    const std::optional<DeviceStatus> status = co_await order->answer();
    if (shown)
        shown->applied(status);
}

bool DevicePage::_showSettled() {
    if (_state.pendingPower && (!_powerOrder || _powerOrder->settled())) {
        _state.pendingPower.reset();
        _powerOrder.reset();
    }
    if (_state.pendingUse && (!_useOrder || _useOrder->settled())) {
        const bool givenUp = _useOrder && _useOrder->state() != PlacedOrder::State::Confirmed;
        _state.pendingUse.reset();
        _useOrder.reset();
        return givenUp;
    }
    return false;
}

void DevicePage::applied(const std::optional<DeviceStatus> &status) {
    if (!status || isClosed())
        return;
    _state.takeAnswer(*status);
    // The answer to a channel order may have confirmed it; a power order waits for a
    // poll.
    _showSettled();
    blinkData();
    _redraw();
}

void DevicePage::followUp() {
    for (const std::chrono::milliseconds delay : _times.followUps)
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] { poll(true); });
}

void DevicePage::blinkData() {
    // The lamp tells a person that statuses come in; with nobody to see it, it stays dark.
    if (!isOnScreen(_panel))
        return;
    _state.dataBlink = true;
    // Each delay puts the lamp out, whatever came meanwhile: a second status inside
    // the delay does not keep it lit longer.
    QTimer::singleShot(_times.dataBlink, Qt::PreciseTimer, this, [this] {
        if (isClosed())
            return;
        _state.dataBlink = false;
        _redraw();
    });
}

QCoro::Task<void> DevicePage::rename() {
    const StillShown shown(this);
    const std::shared_ptr<DeviceStore> store = _store;
    const SavedDevicePtr device = _device;
    TextQuestion question;
    question.title = QStringLiteral("별명");
    question.label = QStringLiteral("별명");
    question.hint = QStringLiteral("예: 1층 음향실");
    question.text = device->nick;
    question.accept = QStringLiteral("저장");
    question.cancel = QStringLiteral("취소");
    auto asked = Dialogs::askText(this, question);
    _dialog = ModalDialog::openOver(this);
    const std::optional<QString> nick = co_await asked;
    // A screen that goes closes its dialog without an answer; an answer the person gave
    // is kept even when the screen went before it was acted on.
    if (!nick)
        co_return;
    co_await store->rename(device, *nick);
    if (shown)
        shown->_redraw();
}

QCoro::Task<void> DevicePage::remove() {
    const StillShown shown(this);
    const std::shared_ptr<DeviceStore> store = _store;
    const SavedDevicePtr device = _device;
    auto asked = Dialogs::confirm(
        this, QStringLiteral("목록에서 지우기"),
        device->title() +
            QStringLiteral(" 을(를) 목록에서 지웁니다. QX7D의 설정은 바뀌지 않습니다."),
        QStringLiteral("취소"), QStringLiteral("지우기"));
    _dialog = ModalDialog::openOver(this);
    const bool yes = co_await asked;
    if (!yes)
        co_return;
    co_await store->remove(device);
    if (!shown)
        co_return;
    if (ScreenStack *screens = shown->stack())
        screens->close(shown.get());
}

void DevicePage::openSetup() {
    if (ScreenStack *screens = stack())
        screens->push(new SetupPage(_device->ip));
}

void DevicePage::_onRemovedElsewhere(const SavedDevicePtr &device) {
    ScreenStack *screens = stack();
    if (device != _device || isClosed() || !screens)
        return;
    if (_dialog)
        _dialog->finish(std::nullopt);
    const QString text =
        _device->title() + QStringLiteral(" 을(를) 다른 프로그램이 목록에서 지웠습니다.");
    screens->close(this);
    if (Screen *top = screens->top())
        top->showMessage(text, kMessageMs);
}

DevicePanelInputs DevicePage::_panelInputs() {
    DevicePanelInputs inputs = DevicePanelInputs::fromStatus(_state.lastStatus);
    inputs.useMask = _state.shownUseMask();
    inputs.dataOn = _state.dataBlink;
    if (_state.lastStatus) {
        inputs.onToggle = [this](int index) { toggleChannel(index); };
        if (!_state.pendingPower)
            inputs.onPower = [this] { power(_state.powerButtonTurnsOn()); };
    }
    return inputs;
}

void DevicePage::_setPanelInputs() {
    QWidget *focus = window()->focusWidget();
    const bool panelHadFocus = focus && _panel->isAncestorOf(focus);
    _panel->setInputs(_panelInputs());
    // Disabling the focused button moved the focus on to whatever follows; the screen
    // keeps it instead, so that the button gets it back when it is enabled again.
    if (panelHadFocus && !focus->isEnabled()) {
        _focusParkedFrom = focus;
        setFocus();
    } else if (_focusParkedFrom && _focusParkedFrom->isEnabled()) {
        if (window()->focusWidget() == this)
            _focusParkedFrom->setFocus();
        _focusParkedFrom = nullptr;
    }
}

void DevicePage::_redraw() {
    topBar()->setTitle(_device->title());
    const DeviceHeadline headline = DeviceHeadline::of(_state);
    // One label: its accessible name is the whole headline, and a label whose text
    // changes tells assistive technology, so "켜는 중…" becoming "전원 켜짐" is heard.
    _headline->setText(headline.text);
    Theme::tint(_headline, headline.color);
    const QString explanation = DeviceHeadline::explanation(_state);
    _explanation->setText(explanation);
    _explanation->setVisible(!explanation.isEmpty());
    _setPanelInputs();
    _details->draw(*_device, _state, _dev().viaCloud());
    emit redrawn();
}
