#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <memory>

class DeviceStore;
class ScreenStack;
class SequenceHost;
class SequenceRun;
class TopBar;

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

    // Switches every bridge of the sequence on (in order) or off (in reverse, after
    // asking). With a run under way, or an empty sequence, says so and opens the
    // matching screen instead. Completes once the run has started or nothing will.
    QCoro::Task<void> switchAll(bool on);
    void openSequence();
    // Opens the progress view, unless it is on top already.
    void openRun();
    // Offers the sequence in a top bar (the home screen's): its menu items ("전원 순서",
    // "전체 켜기", "전체 끄기") and, while a run is under way, a button that opens it.
    void attach(TopBar *bar);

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
