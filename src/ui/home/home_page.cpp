#include "home/home_page.h"

#include "alerts/alert_monitor.h"
#include "energy/energy_record.h"
#include "find/add_flow.h"
#include "find/scan_flow.h"
#include "home/home_device_card.h"
#include "home/home_empty_view.h"
#include "options/bridge_options_host.h"
#include "shell/screen_stack.h"
#include "shell/still_shown.h"
#include "shell/top_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_button.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <utility>
#include <vector>

HomePage::HomePage(std::shared_ptr<DeviceStore> store, QWidget *parent,
                   std::chrono::milliseconds pollInterval, FirstPoll firstPoll)
    : Screen(QStringLiteral("QX7D"), parent), _state(std::make_shared<HomeState>(std::move(store))),
      _firstPoll(firstPoll) {
    topBar()->setTitleSuffix(QStringLiteral("  v" QX7D_VERSION), 15);
    auto *search = topBar()->addAction(Icons::Name::Search, QStringLiteral("기기 찾기"));
    search->setObjectName(QStringLiteral("searchAction"));
    connect(search, &QToolButton::clicked, this, [this] { scan(); });
    topBar()->addMenuItem(QStringLiteral("새 기기 공유기 설정"), [this] { openSetup(); });
    topBar()->addMenuItem(QStringLiteral("주소로 추가"), [this] { addByAddress(); });

    _pages = new QStackedWidget(this);
    auto *spinnerPage = new QWidget(_pages);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    _spinner = new BusySpinner(spinnerPage);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _pages->addWidget(spinnerPage);

    _scroll = new QScrollArea(_pages);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus); // the cards take focus, not the area
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *listWidget = new QWidget(_scroll);
    _list = new QVBoxLayout(listWidget);
    _list->setContentsMargins(16, 8, 16, 96); // room for the floating button
    _list->setSpacing(8);
    _list->addStretch(1);
    _scroll->setWidget(listWidget);
    _pages->addWidget(_scroll);
    setBody(_pages);

    _fab = new FloatingButton(Icons::Name::Search, QStringLiteral("기기 찾기"), this);
    _fab->setObjectName(QStringLiteral("fab"));
    _fab->setAccessibleName(QStringLiteral("기기 찾기"));
    // The top bar's search, first in the Tab order, does the same: Tab meets it once.
    _fab->setFocusPolicy(Qt::NoFocus);
    connect(_fab, &QPushButton::clicked, this, [this] { scan(); });

    _redraw();

    connect(_state->store.get(), &DeviceStore::changed, this, &HomePage::_redraw);
    connect(_state->store.get(), &DeviceStore::removedElsewhere, this,
            [this](const SavedDevicePtr &device) { _state->forget(device); });
    _start();
    _timer.setInterval(pollInterval);
    connect(&_timer, &QTimer::timeout, this, [this] { poll(); });
    _timer.start();
}

HomePage::~HomePage() = default;

QCoro::Task<void> HomePage::_start() {
    const StillShown shown(this);
    auto state = _state;
    co_await state->store->load();
    state->loaded = true;
    if (!shown)
        co_return;
    HomePage *self = shown.get();
    self->_redraw();
    if (self->_firstPoll == FirstPoll::AfterFirstPaint)
        self->_pollAfterPaint = true;
    else
        self->poll();
}

void HomePage::paintEvent(QPaintEvent *event) {
    Screen::paintEvent(event);
    if (!std::exchange(_pollAfterPaint, false))
        return;
    // Queued, so that the batch starts once this paint has been completed and shown.
    QMetaObject::invokeMethod(
        this, [this] { poll(); }, Qt::QueuedConnection);
}

QCoro::Task<void> HomePage::poll() {
    _pollAfterPaint = false;
    // A bridge's screen open over the list pauses it; but while the window is away (in
    // the tray, minimised) the list keeps every other bridge watched for its alerts. The
    // open screen goes on asking its own bridge, and is not asked twice.
    const QWidget *shownIn = window();
    const bool away = !shownIn->isVisible() || shownIn->isMinimized();
    if (_state->polling || (_state->deviceOpen && !away))
        co_return;
    const StillShown shown(this);
    auto state = _state;
    state->polling = true;
    emit batchStarted();
    const QList<SavedDevicePtr> devices = state->store->devices();
    const SavedDevicePtr askedByItsScreen = state->deviceOpen ? state->openDevice : nullptr;
    try {
        std::vector<QCoro::Task<void>> refreshes;
        refreshes.reserve(devices.size());
        for (const SavedDevicePtr &d : devices) {
            if (d != askedByItsScreen)
                refreshes.push_back(_refresh(state, d));
        }
        for (auto &r : refreshes)
            co_await r;
    } catch (...) {
        // A failed refresh ends the batch like a finished one.
    }
    state->polling = false;
    if (shown) {
        shown->_redraw();
        emit shown->batchFinished();
    }
}

QCoro::Task<void> HomePage::_refresh(std::shared_ptr<HomeState> state, SavedDevicePtr d) {
    const BridgeReading reading = co_await state->refresh.refresh(d);
    // A bridge removed while its refresh ran is not brought back into the state.
    if (state->store->devices().contains(d)) {
        state->take(d, reading);
        if (state->readings)
            state->readings(d, reading);
    }
}

QCoro::Task<void> HomePage::openDevice(SavedDevicePtr device) {
    const StillShown shown(this);
    auto state = _state;
    state->deviceOpen = true;
    state->openDevice = device;
    if (_deviceScreen && stack())
        co_await stack()->pushAndWait(_deviceScreen(state->store, device));
    state->deviceOpen = false;
    state->openDevice = nullptr;
    if (shown)
        shown->poll();
}

void HomePage::setAlerts(AlertMonitor *alerts) {
    if (_alerts)
        disconnect(_alerts, nullptr, this, nullptr);
    _alerts = alerts;
    if (_alerts)
        connect(_alerts, &AlertMonitor::changed, this, &HomePage::_redraw);
    _followReadings();
    _redraw();
}

void HomePage::setEnergy(EnergyRecord *energy) {
    _energy = energy;
    _followReadings();
}

void HomePage::_followReadings() {
    if (!_alerts && !_energy) {
        _state->readings = nullptr;
        return;
    }
    _state->readings = [alerts = _alerts, energy = _energy](const SavedDevicePtr &d,
                                                            const BridgeReading &r) {
        if (alerts)
            alerts->take(d, r);
        if (energy)
            energy->take(d, r.status);
    };
}

void HomePage::setBridgeOptions(BridgeOptionsHost *options) {
    if (_options)
        disconnect(_options, nullptr, this, nullptr);
    _options = options;
    if (_options)
        connect(_options, &BridgeOptionsHost::changed, this, &HomePage::_redraw);
    _redraw();
}

void HomePage::openSetup() {
    if (_setupScreen && stack())
        stack()->push(_setupScreen());
}

QCoro::Task<void> HomePage::scan() {
    return ScanFlow::run(_findHost());
}

QCoro::Task<void> HomePage::addByAddress() {
    return AddFlow::run(_findHost());
}

FindHost HomePage::_findHost() {
    return FindHost{StillShown<Screen>(this), _state->store, [home = QPointer<HomePage>(this)] {
                        if (home)
                            home->poll();
                    }};
}

HomeEmptyView *HomePage::_emptyView() {
    // Made when first shown: with bridges saved, the screen never needs it.
    if (!_empty) {
        _empty = new HomeEmptyView(_pages);
        connect(_empty, &HomeEmptyView::scanRequested, this, [this] { scan(); });
        connect(_empty, &HomeEmptyView::setupRequested, this, &HomePage::openSetup);
        _pages->addWidget(_empty);
    }
    return _empty;
}

void HomePage::_redraw() {
    _draw();
    emit redrawn();
}

void HomePage::_draw() {
    const QList<SavedDevicePtr> &devices = _state->store->devices();
    _fab->setVisible(!devices.isEmpty());
    if (!_state->loaded) {
        _pages->setCurrentIndex(0);
        return;
    }
    if (devices.isEmpty()) {
        _pages->setCurrentWidget(_emptyView());
        return;
    }
    _syncCards();
    for (HomeDeviceCard *card : _cards) {
        const SavedDevicePtr &d = card->device();
        const auto it = _state->statuses.find(d);
        card->setState(it == _state->statuses.end() ? std::nullopt : it->second,
                       _state->answered.contains(d), _state->remote.contains(d));
        if (_options)
            card->setOptions(_options->of(d));
        if (_alerts)
            card->setAlerts(_alerts->alerts(d));
    }
    _pages->setCurrentWidget(_scroll);
}

void HomePage::_syncCards() {
    const QList<SavedDevicePtr> &devices = _state->store->devices();
    bool same = devices.size() == _cards.size();
    for (qsizetype i = 0; same && i < devices.size(); ++i)
        same = _cards[i]->device() == devices[i];
    if (same)
        return;
    // Cards of bridges still saved are kept; others go, new ones are made.
    QHash<SavedDevice *, HomeDeviceCard *> old;
    for (HomeDeviceCard *card : _cards) {
        _list->removeWidget(card);
        old.insert(card->device().get(), card);
    }
    QList<HomeDeviceCard *> cards;
    for (const SavedDevicePtr &d : devices) {
        HomeDeviceCard *card = old.take(d.get());
        if (!card) {
            card = new HomeDeviceCard(d, _scroll->widget());
            connect(card, &HomeDeviceCard::activated, this, [this, d] { openDevice(d); });
        }
        _list->insertWidget(cards.size(), card);
        cards.append(card);
    }
    for (HomeDeviceCard *card : std::as_const(old))
        delete card;
    _cards = cards;
}
