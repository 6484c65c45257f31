#pragma once

#include <QCoroTask>
#include <QObject>
#include <memory>

class AlertMonitor;
class AppSettings;
class BridgeOptionsHost;
class Announcer;
class DeviceStore;
class EnergyRecord;
class HomePage;
class LogWriter;
class OrderService;
class QApplication;
class QWidget;
class ScreenStack;
class SequenceFlow;
class SequenceHost;
class SystemTray;
class UpdateSchedule;

// The application: its name, theme and locale, and the window whose first screen is the
// home screen.
class Qx7dApp : public QObject {
    Q_OBJECT
public:
    // Sets the application-wide name, locale, fonts and theme.
    static void setUp(QApplication &app);

    explicit Qx7dApp(QObject *parent = nullptr);
    ~Qx7dApp() override;

    QWidget *window() const { return _window.get(); }
    ScreenStack *screens() const { return _screens; }
    HomePage *home() const { return _home; }
    const std::shared_ptr<DeviceStore> &store() const { return _store; }
    // The power sequence and its run.
    SequenceHost *sequence() const { return _sequence; }
    // The one way orders travel, and the operations log they are written to.
    const std::shared_ptr<OrderService> &orders() const { return _orders; }
    // The bridges' channel names, locks and alert limits.
    BridgeOptionsHost *bridgeOptions() const { return _bridgeOptions; }
    // The alerts: every saved bridge's readings and silence, failed runs.
    AlertMonitor *alerts() const { return _alerts; }
    // The energy every saved bridge used, from every poll of it.
    EnergyRecord *energy() const { return _energy; }
    // The icon in the system tray, and the window staying behind it.
    SystemTray *tray() const { return _tray; }
    // Where alerts are told: a desktop notification or a transient message.
    Announcer *announcer() const { return _announcer; }
    // The settings file, read once at the start and followed from then on.
    AppSettings *settings() const { return _settings; }
    void show();
    // Shows the window, or with inTray (a start with the session) leaves it hidden behind
    // the tray icon when the settings keep the application in the tray; where there is
    // no tray the window starts minimised instead, as the settings say. A crash since
    // the last start is told on the home screen. From then on the update check runs on
    // its own when the settings allow it.
    QCoro::Task<void> start(bool inTray);
    UpdateSchedule *updates() const { return _updates; }

private:
    void _onSaveFailed();
    void _tell(const QString &text);

    // The registry of saved bridges, handed to every screen that shows one; it
    // outlives the window so that work still under way at exit has it.
    std::shared_ptr<DeviceStore> _store;
    // Orders outlive the screens that sent them, and their log lines wait here when the
    // log cannot take them at once.
    std::shared_ptr<LogWriter> _log;
    std::shared_ptr<OrderService> _orders;
    std::unique_ptr<QWidget> _window;
    ScreenStack *_screens;
    HomePage *_home;
    // Owned by the application, not by a screen: a run goes on while screens change.
    SequenceHost *_sequence;
    SequenceFlow *_sequenceFlow;
    BridgeOptionsHost *_bridgeOptions;
    AlertMonitor *_alerts;
    EnergyRecord *_energy;
    bool _toldUnreadable = false;
    // The alerts' settings and staying in the tray follow the settings file, whoever
    // changes it.
    AppSettings *_settings;
    void _applySettings();
    SystemTray *_tray;
    Announcer *_announcer;
    UpdateSchedule *_updates;
};
