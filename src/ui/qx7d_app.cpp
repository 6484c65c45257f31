#include "qx7d_app.h"

#include "about/about_page.h"
#include "about/crash_note.h"
#include "alerts/alert_monitor.h"
#include "device/device_page.h"
#include "energy/energy_record.h"
#include "energy_screen/energy_page.h"
#include "export_import/transfer_flow.h"
#include "home/home_page.h"
#include "link/link_router.h"
#include "log/log_page.h"
#include "monitor/bridge_monitor.h"
#include "oplog/log_writer.h"
#include "options/bridge_options_host.h"
#include "orders/order_service.h"
#include "registry/device_store.h"
#include "relay/relay_settings.h"
#include "schedule/schedule_run_watch.h"
#include "schedule_screen/schedule_countdown.h"
#include "schedule_screen/schedule_page.h"
#include "sequence/sequence_host.h"
#include "sequence_screen/sequence_flow.h"
#include "settings/app_settings.h"
#include "settings_screen/settings_page.h"
#include "setup/setup_page.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "shell/top_bar.h"
#include "shell/window_away.h"
#include "style/theme.h"
#include "tray/announcer.h"
#include "tray/system_tray.h"
#include "update/update_schedule.h"
#include "widgets/scroll_bar_names.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace {

// The computer's scheduler starts qx7dctl, found beside this program once installed; run
// from the build folder, the application takes the one built beside it.
ScheduleTasks::Settings scheduleTasks() {
    ScheduleTasks::Settings tasks = ScheduleTasks::Settings::here();
#ifdef QX7D_BUILD_CTL_PATH
    if (!QFileInfo::exists(tasks.ctlPath))
        tasks.ctlPath = QStringLiteral(QX7D_BUILD_CTL_PATH);
#endif
    return tasks;
}

} // namespace

void Qx7dApp::setUp(QApplication &app) {
    QApplication::setApplicationName(QStringLiteral("QX7D"));
    QApplication::setApplicationDisplayName(QStringLiteral("QX7D"));
    QApplication::setApplicationVersion(QStringLiteral(QX7D_VERSION));
    // The desktop entry the desktop shows the window under (its icon, its name).
    QGuiApplication::setDesktopFileName(QStringLiteral("kr.qx7d.QX7D"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Theme::apply(app);
    ScrollBarNames::install();
}

Qx7dApp::Qx7dApp(QObject *parent)
    : QObject(parent), _store(std::make_shared<DeviceStore>()), _router(LinkRouter::make()),
      _log(std::make_shared<LogWriter>()), _orders(std::make_shared<OrderService>(_log, _router)),
      _window(std::make_unique<QWidget>()) {
    _log->log().makeFolder();
    // Read once the tray and the alerts that follow it are there.
    _settings = new AppSettings(this);
    // Shown as "전원 장치 관리 — QX7D": the platform adds the application's name.
    _window->setWindowTitle(QStringLiteral("전원 장치 관리"));
    _window->resize(440, 780);
    _window->setMinimumSize(320, 480);
    auto *layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _screens = new ScreenStack(_window.get());
    layout->addWidget(_screens);
    _bridgeOptions = new BridgeOptionsHost(_store, _log, OperatorIdentity::current(), this);
    _monitor = new BridgeMonitor(_store, _router, {}, this);
    _home = new HomePage(_store, _monitor, _screens, HomePage::FirstPoll::AfterFirstPaint);
    _screens->push(_home);
    _home->setSetupScreenFactory([router = _router] { return new SetupPage(router); });
    _home->setBridgeOptions(_bridgeOptions);
    // Told once while it lasts: no order reaches a saved bridge until the file reads.
    connect(_bridgeOptions, &BridgeOptionsHost::changed, this, [this] {
        const bool unreadable = _bridgeOptions->unreadable();
        if (unreadable && !_toldUnreadable)
            _tell(QStringLiteral("잠금 정보(bridge-options.json)를 읽지 못해 저장된 기기에 명령을 "
                                 "보내지 않습니다. 파일을 고치거나 지우세요."));
        _toldUnreadable = unreadable;
    });
    _alerts = new AlertMonitor(
        _store, _log,
        [options = QPointer<BridgeOptionsHost>(_bridgeOptions)](const SavedDevicePtr &device,
                                                                const AlertLimits &defaults) {
            return options ? options->of(device).limits(defaults) : defaults;
        },
        this);
    _home->setAlerts(_alerts);
    _alerts->readFrom(_monitor);
    // With the window out of sight, a bridge's screen open in it pauses nothing: the
    // alerts ask for every bridge.
    auto *away = new WindowAway(_window.get());
    _alerts->setWatchingEveryBridge(away->away());
    connect(away, &WindowAway::changed, _alerts, &AlertMonitor::setWatchingEveryBridge);
    // Every poll the monitor makes, for the list, a screen or the alerts, goes to the
    // record once, whether or not a screen is open.
    _energy = new EnergyRecord(EnergyDatabase::location(), {}, this);
    // Opened once the window's first frame is painted (by the start, see main()): opening
    // SQLite and reading its file shows nothing on that frame.
    _energy->holdOpening();
    _energy->readFrom(_monitor);
    // Each told once: a damaged file as it is found, a failing write until one goes
    // through again; the polls go on either way.
    connect(_energy, &EnergyRecord::keptAside, this, [this](const QString &keptAs) {
        _tell(keptAs.isEmpty()
                  ? QStringLiteral("전력 사용량 기록(energy.sqlite)이 손상되어 쓰지 못합니다.")
                  : QStringLiteral("전력 사용량 기록이 손상되어 %1(으)로 옮겨 두고 새로 "
                                   "기록합니다.")
                        .arg(QFileInfo(keptAs).fileName()));
    });
    connect(_energy, &EnergyRecord::troubleChanged, this, [this](EnergyRecord::Trouble trouble) {
        if (trouble != EnergyRecord::Trouble::None)
            _tell(EnergyRecord::troubleText(trouble));
    });
    // After the alerts: they follow the log from their start, and learn of a scheduled
    // run that ended without its outcome from the line this writes.
    new ScheduleRunWatch(_log, this);
    _home->setDeviceScreenFactory(
        [monitor = _monitor, orders = _orders, options = _bridgeOptions, alerts = _alerts,
         energy = _energy](std::shared_ptr<DeviceStore> store, SavedDevicePtr device) {
            auto *page = new DevicePage(std::move(store), std::move(device), monitor, nullptr, {},
                                        orders, options, alerts);
            page->setEnergy(energy);
            return page;
        });
    connect(_store.get(), &DeviceStore::saveFailed, this, &Qx7dApp::_onSaveFailed);
    // Told once: the orders still go out, and their lines wait in memory until the log
    // takes them.
    connect(_log.get(), &LogWriter::stuck, this,
            [this] { _tell(QStringLiteral("작업 기록을 저장하지 못했습니다.")); });

    _sequence = new SequenceHost(_store, _orders, this);
    _sequenceFlow = new SequenceFlow(_sequence, _store, _screens, this);
    _sequenceFlow->attach(_home->topBar());
    _home->topBar()->addMenuItem(QStringLiteral("전력 사용량"),
                                 [screens = _screens, energy = _energy, store = _store] {
                                     screens->push(new EnergyPage(energy, store));
                                 });
    _home->topBar()->addMenuItem(QStringLiteral("작업 기록"),
                                 [screens = _screens] { screens->push(new LogPage); });
    _home->topBar()->addMenuItem(QStringLiteral("예약"), [screens = _screens, store = _store] {
        screens->push(new SchedulePage(store, scheduleTasks()));
    });
    (new TransferFlow(_store, _screens, scheduleTasks(), {}, this))->attach(_home->topBar());
    _home->topBar()->addMenuItem(
        QStringLiteral("정보"),
        [screens = _screens, settings = _settings] { screens->push(new AboutPage(settings)); });
    _home->addBanner(new ScheduleCountdown(scheduleTasks()));
    _tray = new SystemTray(_window.get(), this);
    _announcer = new Announcer(_window.get(), _screens, _tray, this);
    // Each alert is told once, when it is raised, where the person will see it.
    connect(
        _alerts, &AlertMonitor::raised, _announcer, [announcer = _announcer](const Alert &alert) {
            const QString title = alert.title.isEmpty() ? QStringLiteral("전원 순서") : alert.title;
            // A step not confirmed asks its own question on the screen in front.
            if (alert.kind == Alert::Kind::StepFailed)
                announcer->announceWhileAway(title, alert.text());
            else
                announcer->announce(title, alert.text());
        });
    connect(_sequence, &SequenceHost::runStarted, _alerts, &AlertMonitor::follow);
    // The one read of the settings file at the start; the window's place, the tray, the
    // alerts and the update check take what it read.
    _updates = new UpdateSchedule(_settings, this);
    connect(_settings, &AppSettings::changed, this, &Qx7dApp::_applySettings);
    _settings->watch();
    _settings->load();
    _home->topBar()->addMenuItem(QStringLiteral("설정"),
                                 [screens = _screens, settings = _settings, tray = _tray] {
                                     screens->push(new SettingsPage(settings, tray));
                                 });
    // The sequence names saved bridges: it is read once the registry has been. A
    // registry file that is there is often read before the home screen's constructor
    // has returned.
    if (_home->state().loaded) {
        _sequence->load();
        _bridgeOptions->load();
    } else {
        connect(
            _store.get(), &DeviceStore::changed, _sequence,
            [this] {
                _sequence->load();
                _bridgeOptions->load();
            },
            Qt::SingleShotConnection);
    }
}

Qx7dApp::~Qx7dApp() = default;

void Qx7dApp::_applySettings() {
    _alerts->setSettings(_settings->alerts());
    _energy->setSettings(_settings->energy());
    // The next request through the relay goes to the relay named now.
    RelaySettings::name(_settings->relay().named());
    // An import, or another window's settings screen, may have changed it.
    _tray->setStayInTray(_settings->tray().stayInTray);
    // Checks allowed, or a feed set, since.
    if (_updates->isStarted())
        _updates->consider();
}

void Qx7dApp::_onSaveFailed() {
    // Nothing is lost: the list stays in memory and the next change writes it whole.
    _tell(QStringLiteral("목록을 저장하지 못했습니다."));
}

void Qx7dApp::_tell(const QString &text) {
    if (Screen *screen = _screens->top())
        screen->showMessage(text, 4000);
}

void Qx7dApp::show() {
    _window->show();
    _home->setFocus();
}

QCoro::Task<void> Qx7dApp::start(bool inTray) {
    // A crash since the last start is told once, on the home screen.
    // Made only when there is one to tell: a hidden note would still take its style and
    // buttons before the first frame.
    const QString crashes = CrashReport::folder(QFileInfo(DeviceStore::storeFile()).absolutePath());
    if (!CrashReport::untold(crashes).isEmpty())
        _home->addBanner(new CrashNote(crashes));
    if (!inTray)
        show();
    const QPointer<Qx7dApp> self(this);
    // The read the application began with, or none when it has ended.
    co_await _settings->load();
    if (!self)
        co_return;
    _tray->setStayInTray(_settings->tray().stayInTray);
    if (inTray && !_tray->hideWindow()) {
        // Nothing to bring a hidden window back from: it starts out of the way instead.
        _window->showMinimized();
        _home->setFocus();
    }
    _updates->start();
}
