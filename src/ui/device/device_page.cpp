#include "device/device_page.h"

#include "alerts/alert_monitor.h"
#include "device/alert_limits_dialog.h"
#include "device/channel_dialogs.h"
#include "device/channel_names_view.h"
#include "device/device_details.h"
#include "device/device_headline.h"
#include "device/power_chart.h"
#include "energy/energy_record.h"
#include "energy_screen/energy_page.h"
#include "link/link_router.h"
#include "oplog/log_writer.h"
#include "options/bridge_options_host.h"
#include "orders/order_service.h"
#include "panel/device_panel.h"
#include "panel/device_panel_inputs.h"
#include "setup/setup_page.h"
#include "shell/dialogs.h"
#include "shell/modal_dialog.h"
#include "shell/screen_stack.h"
#include "shell/still_shown.h"
#include "shell/top_bar.h"
#include "style/icons.h"
#include "style/shown_text.h"
#include "style/theme.h"
#include "widgets/card.h"
#include "widgets/message_card.h"
#include "widgets/on_screen.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kMessageMs = 4000;

} // namespace

const QString DevicePage::lockedText = QStringLiteral(
    "이 기기는 잠겨 있어 전원과 채널을 바꾸지 않습니다. 바꾸려면 메뉴에서 '기기 잠금 "
    "풀기'를 고르세요.");

QString DevicePage::channelLockedText(const BridgeOptions &options, int index) {
    return shownText(options.channelList(qint64(1) << index)) +
           QStringLiteral(" 채널은 잠겨 있어 켜거나 끄지 않습니다. 바꾸려면 메뉴의 '채널 잠금'에서 "
                          "풀어 주세요.");
}

namespace {

// Why the order service sent nothing, as the screen tells it.
QString refusalText(OperationOutcome::Refusal why) {
    switch (why) {
    case OperationOutcome::Refusal::Locked:
        return DevicePage::lockedText;
    case OperationOutcome::Refusal::ChannelLocked:
        return QStringLiteral("잠긴 채널은 켜거나 끄지 않습니다.");
    case OperationOutcome::Refusal::ChannelOn:
        return QStringLiteral("잠긴 채널이 켜져 있어 전원을 끄지 않았습니다.");
    case OperationOutcome::Refusal::Unreadable:
        return QStringLiteral("잠금 정보(bridge-options.json)를 읽지 못해 보내지 않았습니다.");
    case OperationOutcome::Refusal::MaskUnknown:
        break;
    }
    return QStringLiteral("채널 상태를 읽지 못해 보내지 않았습니다.");
}

} // namespace

const QString DevicePage::useNotTakenText =
    QStringLiteral("채널 설정이 바뀌지 않았습니다. 장비(HM-4SV)의 프로그램이 이 기능을 "
                   "지원하는지 확인해 주세요.");

DevicePage::DevicePage(std::shared_ptr<DeviceStore> store, SavedDevicePtr device,
                       BridgeMonitor *monitor, QWidget *parent, DevicePageTimes times,
                       std::shared_ptr<OrderService> orders, BridgeOptionsHost *options,
                       AlertMonitor *alerts)
    : Screen(device->title(), parent), _store(std::move(store)), _device(std::move(device)),
      _monitor(monitor), _times(times), _orders(std::move(orders)), _options(options),
      _alerts(alerts) {
    if (!_orders)
        _orders = std::make_shared<OrderService>(std::make_shared<LogWriter>(), _monitor->router());
    QToolButton *edit = topBar()->addAction(Icons::Name::Edit, QStringLiteral("별명"));
    edit->setObjectName(QStringLiteral("renameAction"));
    connect(edit, &QToolButton::clicked, this, [this] { rename(); });
    QToolButton *bin = topBar()->addAction(Icons::Name::Delete, QStringLiteral("목록에서 지우기"));
    bin->setObjectName(QStringLiteral("removeAction"));
    connect(bin, &QToolButton::clicked, this, [this] { remove(); });
    if (_options) {
        topBar()->addMenuItem(QStringLiteral("채널 이름"), [this] { nameChannels(); });
        topBar()->addMenuItem(QStringLiteral("채널 잠금"), [this] { lockChannels(); });
        _lockAction =
            topBar()->addMenuItem(QStringLiteral("기기 잠그기"), [this] { toggleLock(); });
        topBar()->addMenuItem(QStringLiteral("경고 기준"), [this] { setAlertLimits(); });
        connect(_options, &BridgeOptionsHost::changed, this, &DevicePage::_redraw);
    } else {
        _lockAction = nullptr;
    }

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
    _lockNote = new QLabel(first);
    _lockNote->setObjectName(QStringLiteral("lockNote"));
    _lockNote->setTextFormat(Qt::RichText);
    _lockNote->setText(
        QStringLiteral("<span style=\"font-family:'%1'\">%2</span> 잠긴 기기: 전원과 "
                       "채널을 바꾸지 않습니다")
            .arg(Icons::family(), Icons::glyph(Icons::Name::Lock)));
    _lockNote->setAccessibleName(QStringLiteral("잠긴 기기: 전원과 채널을 바꾸지 않습니다"));
    _lockNote->setFont(Theme::font(13, QFont::Bold));
    _lockNote->setContentsMargins(0, 8, 0, 0);
    Theme::tint(_lockNote, Theme::amber());
    _lockNote->hide();
    layout->addWidget(_lockNote);
    // The bridge's alerts in force, in the error colours.
    _alertBox = new QWidget(first);
    auto *alertLayout = new QVBoxLayout(_alertBox);
    alertLayout->setContentsMargins(0, 8, 0, 0);
    _alertCard = new MessageCard(_alertBox);
    _alertCard->setObjectName(QStringLiteral("alerts"));
    alertLayout->addWidget(_alertCard);
    _alertBox->hide();
    layout->addWidget(_alertBox);
    if (_alerts)
        connect(_alerts, &AlertMonitor::changed, this, [this](const SavedDevicePtr &device) {
            if (device == _device)
                _redraw();
        });
    layout->addSpacing(16);
    _panel = new DevicePanel(first);
    // The first card's surface: the panel paints it around its drawing and so repaints
    // alone while a lamp fades.
    _panel->setBackdrop(roles.surfaceContainerLow);
    layout->addWidget(_panel);
    _names = new ChannelNamesView(first);
    layout->addWidget(_names);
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
    connect(_monitor, &BridgeMonitor::polled, this, &DevicePage::_onPolled);
    // Wanted from now until the stack closes the screen; its first poll starts at once.
    connect(this, &Screen::leftStack, this, [this] { _watched.release(); });
    _watched = _monitor->want(_device, BridgeMonitor::Cadence::Screen);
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

void DevicePage::_onPolled(const SavedDevicePtr &device, const BridgeReading &reading) {
    if (device != _device || isClosed())
        return;
    _state.takePoll(reading);
    // The monitor has handed the status to the orders the screen follows.
    const bool useNotTaken = _showSettled();
    _chart->add(reading.status, Clock::now());
    if (reading.status)
        blinkData();
    _state.checking = false;
    if (useNotTaken)
        showMessage(useNotTakenText, kMessageMs);
    _redraw();
    emit pollFinished();
}

BridgeOptions DevicePage::options() const {
    if (_options)
        return _options->of(_device);
    BridgeOptions none;
    none.bridge = BridgeRef::of(*_device);
    return none;
}

void DevicePage::toggleChannel(int index) {
    const BridgeOptions mine = options();
    if (mine.locked) {
        showMessage(lockedText, kMessageMs);
        return;
    }
    if (mine.channelLocked(index)) {
        showMessage(channelLockedText(mine, index), kMessageMs);
        return;
    }
    const std::optional<qint64> mask = _state.toggledMask(index);
    if (!mask)
        return;
    const std::shared_ptr<PlacedOrder> order = _orders->place(
        OrderTarget::of(_device, _store->devices()), Order::channels(*mask, _state.shownUseMask()),
        OperationOrder::Source::Screen);
    // A second press before the first was settled starts from the pending mask and
    // restarts the time limit; the first ends as the second does.
    if (_useOrder)
        _useOrder->supersededBy(order);
    _useOrder = order;
    _state.pendingUse = *mask;
    _redraw();
    _order(order);
    _watched.follow(order);
}

void DevicePage::power(bool on) {
    _power(Order::power(on));
}

void DevicePage::_power(const Order &what) {
    if (options().locked) {
        showMessage(lockedText, kMessageMs);
        return;
    }
    const std::shared_ptr<PlacedOrder> order = _orders->place(
        OrderTarget::of(_device, _store->devices()), what, OperationOrder::Source::Screen);
    _powerOrder = order;
    _state.pendingPower = what.turnsOn();
    _redraw();
    _order(order);
    _watched.follow(order);
}

// The order is already on its way when this starts; its answer, if the screen is
// still shown, goes to applied().
QCoro::Task<void> DevicePage::_order(std::shared_ptr<PlacedOrder> order) {
    const StillShown shown(this);
    const std::optional<DeviceStatus> status = co_await order->answer();
    if (!shown)
        co_return;
    // A lock set elsewhere a moment ago, or locks that cannot be read: nothing was sent.
    if (order->state() == PlacedOrder::State::Refused) {
        shown->_showSettled();
        shown->_redraw();
        shown->showMessage(refusalText(*order->refusal()), kMessageMs);
        co_return;
    }
    shown->applied(status);
}

QCoro::Task<void> DevicePage::pressPower() {
    const StillShown shown(this);
    const BridgeOptions mine = options();
    if (mine.locked) {
        showMessage(lockedText, kMessageMs);
        co_return;
    }
    const bool on = _state.powerButtonTurnsOn();
    const qint64 lockedOn = _state.lastStatus && _state.lastStatus->powered()
                                ? mine.lockedChannels & _state.shownUseMask()
                                : 0;
    if (on || !lockedOn) {
        power(on);
        co_return;
    }
    auto asked = Dialogs::confirm(
        this, QStringLiteral("잠긴 채널이 켜져 있습니다"),
        shownText(mine.channelList(lockedOn)) +
            QStringLiteral(" 채널은 잠겨 있고 켜져 있습니다. 기기 전원을 끄면 이 채널도 꺼집니다."),
        QStringLiteral("취소"), QStringLiteral("전원 끄기"));
    _dialog = ModalDialog::openOver(this);
    const bool yes = co_await asked;
    if (!yes || !shown)
        co_return;
    shown->_power(Order::power(false).forced(Order::ChannelLocks));
}

QCoro::Task<void> DevicePage::nameChannels() {
    const StillShown shown(this);
    const QPointer<BridgeOptionsHost> host = _options;
    const SavedDevicePtr device = _device;
    if (!host)
        co_return;
    auto asked = ChannelDialogs::askNames(this, options());
    _dialog = ModalDialog::openOver(this);
    const auto names = co_await asked;
    if (!names || !host)
        co_return;
    const Result<void> saved = co_await host->setChannelNames(device, *names);
    if (shown && !saved)
        shown->showMessage(QStringLiteral("채널 이름을 저장하지 못했습니다."), kMessageMs);
}

QCoro::Task<void> DevicePage::lockChannels() {
    const StillShown shown(this);
    const QPointer<BridgeOptionsHost> host = _options;
    const SavedDevicePtr device = _device;
    if (!host)
        co_return;
    const BridgeOptions before = options();
    auto asked = ChannelDialogs::askLocks(this, before);
    _dialog = ModalDialog::openOver(this);
    const std::optional<qint64> mask = co_await asked;
    if (!mask || *mask == before.lockedChannels || !host)
        co_return;
    const Result<void> saved = co_await host->setLockedChannels(device, *mask);
    if (!shown)
        co_return;
    if (!saved)
        shown->showMessage(QStringLiteral("채널 잠금을 저장하지 못했습니다."), kMessageMs);
    else
        shown->showMessage(*mask ? shownText(before.channelList(*mask)) +
                                       QStringLiteral(" 채널을 잠갔습니다.")
                                 : QStringLiteral("채널 잠금을 모두 풀었습니다."),
                           kMessageMs);
}

QCoro::Task<void> DevicePage::setAlertLimits() {
    const StillShown shown(this);
    const QPointer<BridgeOptionsHost> host = _options;
    const SavedDevicePtr device = _device;
    if (!host)
        co_return;
    const AlertLimits defaults = _alerts ? _alerts->settings().limits : AlertLimits();
    const BridgeOptions mine = options();
    std::optional<AlertLimits> own;
    if (mine.alerts && !mine.alerts->isEmpty())
        own = mine.limits(defaults);
    auto asked = AlertLimitsDialog::ask(this, device->title(), defaults, own);
    _dialog = ModalDialog::openOver(this);
    const std::optional<AlertLimitsDialog::Answer> answer = co_await asked;
    if (!answer || !host)
        co_return;
    // What differs from the defaults is the bridge's own; the rest follows them.
    std::optional<QJsonObject> set;
    if (answer->own)
        set = answer->own->toJson(&defaults);
    if (set && set->isEmpty())
        set.reset();
    const Result<void> saved = co_await host->setAlertLimits(device, set);
    if (!shown)
        co_return;
    shown->showMessage(saved ? QStringLiteral("경고 기준을 저장했습니다.")
                             : QStringLiteral("경고 기준을 저장하지 못했습니다."),
                       kMessageMs);
}

QCoro::Task<void> DevicePage::toggleLock() {
    const StillShown shown(this);
    const QPointer<BridgeOptionsHost> host = _options;
    const SavedDevicePtr device = _device;
    if (!host)
        co_return;
    const bool lock = !options().locked;
    const QString title = shownText(device->title());
    auto asked =
        lock
            ? Dialogs::confirm(this, QStringLiteral("기기 잠그기"),
                               title + QStringLiteral(" 을(를) 잠급니다. 잠긴 기기는 이 화면, 전원 "
                                                      "순서, 예약, qx7dctl 어디에서도 전원과 채널 "
                                                      "명령을 받지 않습니다."),
                               QStringLiteral("취소"), QStringLiteral("잠그기"))
            : Dialogs::confirm(this, QStringLiteral("기기 잠금 풀기"),
                               title + QStringLiteral("의 잠금을 풉니다. 다시 전원과 채널을 "
                                                      "바꿀 수 있습니다."),
                               QStringLiteral("취소"), QStringLiteral("잠금 풀기"));
    _dialog = ModalDialog::openOver(this);
    const bool yes = co_await asked;
    if (!yes || !host)
        co_return;
    const Result<void> saved = co_await host->setLocked(device, lock);
    if (!shown)
        co_return;
    if (!saved)
        shown->showMessage(QStringLiteral("잠금을 저장하지 못했습니다."), kMessageMs);
    else
        shown->showMessage(lock ? QStringLiteral("잠갔습니다.")
                                : QStringLiteral("잠금을 풀었습니다."),
                           kMessageMs);
}

bool DevicePage::_showSettled() {
    if (_state.pendingPower && (!_powerOrder || _powerOrder->settled())) {
        _state.pendingPower.reset();
        _powerOrder.reset();
    }
    if (_state.pendingUse && (!_useOrder || _useOrder->settled())) {
        const bool givenUp = _useOrder && (_useOrder->state() == PlacedOrder::State::GivenUp ||
                                           _useOrder->state() == PlacedOrder::State::NoAnswer);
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
    // Two bridges that answer to one nickname can be named by neither from a shell, a
    // schedule or a setup file: the nickname is refused, and the person told.
    const SavedDevicePtr holder = co_await store->rename(device, *nick);
    if (!shown)
        co_return;
    shown->_redraw();
    if (holder)
        shown->showMessage(QStringLiteral("\"%1\"은(는) 다른 기기가 이미 쓰는 이름입니다.")
                               .arg(DeviceStore::storedNick(*nick)),
                           kMessageMs);
}

QCoro::Task<void> DevicePage::remove() {
    const StillShown shown(this);
    const std::shared_ptr<DeviceStore> store = _store;
    const SavedDevicePtr device = _device;
    const QPointer<EnergyRecord> energy = _energy;
    const QString text =
        device->title() +
        QStringLiteral(" 을(를) 목록에서 지웁니다. QX7D의 설정은 바뀌지 않습니다.");
    bool keepHistory = true;
    if (energy) {
        // Its energy history is the venue's, not the list's: kept unless the person says.
        auto asked = Dialogs::confirmWithChoice(this, QStringLiteral("목록에서 지우기"), text,
                                                QStringLiteral("전력 사용량 기록 남기기"), true,
                                                QStringLiteral("취소"), QStringLiteral("지우기"));
        _dialog = ModalDialog::openOver(this);
        const std::optional<bool> answer = co_await asked;
        if (!answer)
            co_return;
        keepHistory = *answer;
    } else {
        auto asked = Dialogs::confirm(this, QStringLiteral("목록에서 지우기"), text,
                                      QStringLiteral("취소"), QStringLiteral("지우기"));
        _dialog = ModalDialog::openOver(this);
        const bool yes = co_await asked;
        if (!yes)
            co_return;
    }
    const BridgeRef ref = BridgeRef::of(*device);
    co_await store->remove(device);
    if (!keepHistory && energy && !store->devices().contains(device))
        energy->forget(ref);
    if (!shown)
        co_return;
    if (ScreenStack *screens = shown->stack())
        screens->close(shown.get());
}

void DevicePage::setEnergy(EnergyRecord *energy) {
    if (_energy)
        disconnect(_energy, nullptr, this, nullptr);
    _energy = energy;
    if (!_energy) {
        _chart->setDayMinutes({});
        return;
    }
    _chart->setDayMinutes([energy = QPointer<EnergyRecord>(_energy), device = _device] {
        if (!energy)
            return QList<EnergyRow>();
        EnergyDatabase &db = energy->database();
        const std::optional<qint64> id = db.find(BridgeRef::of(*device));
        if (!id)
            return QList<EnergyRow>();
        const QDateTime now = Clock::wallNow();
        return db.rows(EnergyBy::Minute, now.addDays(-1), now, now.timeZone(), *id);
    });
    connect(_energy, &EnergyRecord::written, this, [this] { _chart->refreshDay(); });
    if (!_energyAction)
        _energyAction =
            topBar()->addMenuItem(QStringLiteral("전력 사용량"), [this] { openEnergy(); });
}

void DevicePage::openEnergy() {
    ScreenStack *screens = stack();
    if (!_energy || !screens)
        return;
    screens->push(new EnergyPage(_energy, _store, BridgeRef::of(*_device)));
}

void DevicePage::openSetup() {
    if (ScreenStack *screens = stack())
        screens->push(new SetupPage(_monitor->router(), _device->ip));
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
    const BridgeOptions mine = options();
    for (int i = 0; i < BridgeOptions::channelCount; ++i)
        inputs.channelLabels[size_t(i)] = shownText(mine.channelLabel(i));
    inputs.lockedMask = mine.lockedChannels;
    inputs.locked = mine.locked;
    if (_state.lastStatus) {
        inputs.onToggle = [this](int index) { toggleChannel(index); };
        if (!_state.pendingPower)
            inputs.onPower = [this] { pressPower(); };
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
    const BridgeOptions mine = options();
    _names->show(mine);
    _lockNote->setVisible(mine.locked);
    QStringList alerts;
    if (_alerts) {
        for (const Alert &alert : _alerts->alerts(_device))
            alerts << alert.text();
    }
    if (alerts.join(u'\n') != _alertCard->text())
        _alertCard->setMessage(alerts.join(u'\n'), true);
    _alertBox->setVisible(!alerts.isEmpty());
    if (_lockAction)
        _lockAction->setText(mine.locked ? QStringLiteral("기기 잠금 풀기")
                                         : QStringLiteral("기기 잠그기"));
    _details->draw(*_device, _state, _monitor->router()->viaCloud(_device->ip));
    emit redrawn();
}
