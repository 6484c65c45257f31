#include "home/home_page.h"

#include "alerts/alert_monitor.h"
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

HomePage::HomePage(std::shared_ptr<DeviceStore> store, BridgeMonitor *monitor, QWidget *parent,
                   FirstPoll firstPoll)
    : Screen(QStringLiteral("QX7D"), parent), _state(std::make_shared<HomeState>(std::move(store))),
      _monitor(monitor), _firstPoll(firstPoll) {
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
    connect(_monitor, &BridgeMonitor::changed, this, &HomePage::_redrawCard);
    // Whoever started it, a round is the first one the screen waited for.
    connect(_monitor, &BridgeMonitor::roundStarted, this, [this] { _pollAfterPaint = false; });
    _start();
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
    self->_listed = self->_monitor->want(nullptr, BridgeMonitor::Cadence::List);
    if (self->_firstPoll == FirstPoll::AfterFirstPaint)
        self->_pollAfterPaint = true;
    else
        self->poll();
}

void HomePage::paintEvent(QPaintEvent *event) {
    Screen::paintEvent(event);
    if (!std::exchange(_pollAfterPaint, false))
        return;
    // Queued, so that the round starts once this paint has been completed and shown.
    QMetaObject::invokeMethod(
        this, [this] { poll(); }, Qt::QueuedConnection);
}

QCoro::Task<void> HomePage::poll() {
    _pollAfterPaint = false;
    return _monitor->pollList();
}

QCoro::Task<void> HomePage::openDevice(SavedDevicePtr device) {
    // The bridge's screen says what it wants of the monitor; while it does, the list
    // waits.
    if (_deviceScreen && stack())
        co_await stack()->pushAndWait(_deviceScreen(_state->store, std::move(device)));
}

void HomePage::setAlerts(AlertMonitor *alerts) {
    if (_alerts)
        disconnect(_alerts, nullptr, this, nullptr);
    _alerts = alerts;
    if (_alerts)
        connect(_alerts, &AlertMonitor::changed, this, &HomePage::_redrawCard);
    _redraw();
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
    return FindHost{StillShown<Screen>(this), _state->store, _monitor->router(),
                    [home = QPointer<HomePage>(this)] {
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
    for (HomeDeviceCard *card : std::as_const(_cards))
        _drawCard(card);
    _pages->setCurrentWidget(_scroll);
}

void HomePage::_drawCard(HomeDeviceCard *card) {
    const SavedDevicePtr &d = card->device();
    const BridgeMonitor::Known known = _monitor->known(d);
    card->setState(known.status, known.answered, known.reach == Reach::Relay);
    if (_options)
        card->setOptions(_options->of(d));
    if (_alerts)
        card->setAlerts(_alerts->alerts(d));
}

void HomePage::_redrawCard(const SavedDevicePtr &device) {
    // A bridge that has left the store has no card; the screen redraws whole for that.
    HomeDeviceCard *card = _cardOf.value(device.get());
    if (!card || !_state->loaded)
        return;
    _drawCard(card);
    emit cardRedrawn(device);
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
    _cardOf.clear();
    for (HomeDeviceCard *card : std::as_const(_cards))
        _cardOf.insert(card->device().get(), card);
}
