#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <memory>

class DeviceStore;
class HomePage;
class ScreenStack;
class SequenceHost;
class SequenceRun;

// How the application offers the power sequence, whichever screen is shown: opening
// the sequence screen and the progress view, starting a run (asking first before
// switching off), asking what to do when a step is not confirmed, and announcing each
// step's result on the screen on top. It lives as long as the application, so a run
// is followed while the person moves between screens.
class SequenceFlow : public QObject {
    Q_OBJECT
public:
    SequenceFlow(SequenceHost *host, std::shared_ptr<DeviceStore> store, ScreenStack *screens,
                 QObject *parent = nullptr);

    // The home menu's items: (value, text).
    static QList<QPair<QString, QString>> menuItems();
    // Runs the item of that value; false for a value that is not one of menuItems().
    bool choose(const QString &value);

    // Switches every bridge of the sequence on (in order) or off (in reverse, after
    // asking). With a run under way, or an empty sequence, says so and opens the
    // matching screen instead. Completes once the run has started or nothing will.
    QCoro::Task<void> switchAll(bool on);
    void openSequence();
    // Opens the progress view, unless it is on top already.
    void openRun();
    // Shows, in the home screen's top bar, a button for the run while one is under way.
    void attachHome(HomePage *home);

private:
    void _onRunStarted(SequenceRun *run);
    void _onStepChanged(SequenceRun *run, int index);
    QCoro::Task<void> _ask(QPointer<SequenceRun> run, int index);
    void _announce(const QString &text);
    void _redrawRunning();

    QPointer<SequenceHost> _host;
    std::shared_ptr<DeviceStore> _store;
    QPointer<ScreenStack> _screens;
    QPointer<QToolButton> _running;
};
