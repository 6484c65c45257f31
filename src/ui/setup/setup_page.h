#pragma once

#include "link/qx7d.h"
#include "setup/setup_state.h"
#include "shell/screen.h"

#include <QCoroTask>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

class BusySpinner;
class MessageCard;
class QPushButton;
class SetupForm;
class SetupInstructions;

// Tells a bridge which Wi-Fi network to join and with which password. Without an
// address it sets up a new bridge through the bridge's own access point (the person
// joins this computer to it first); with the address of a registered bridge it moves
// that bridge to another network and starts at once. It talks to its one bridge over
// the local network only, through the program's router, and never changes the registry.
class SetupPage : public Screen {
    Q_OBJECT
public:
    explicit SetupPage(std::shared_ptr<LinkRouter> router, std::optional<QString> ip = std::nullopt,
                       QWidget *parent = nullptr);
    ~SetupPage() override;

    // The drop-down value of "type the name": the character 0, then "manual".
    static const QString manualEntry;
    // The pause between a survey the bridge acknowledged and reading its list. Tests
    // shorten it.
    static std::chrono::milliseconds rescanPause;

    bool isNewBridge() const { return !_ip; }
    const SetupState &state() const { return _state; }

    // First contact: the bridge's version, then the networks it sees and the one it
    // has stored.
    QCoro::Task<void> connect();
    // Asks the bridge for a new survey and reads its list again.
    QCoro::Task<void> rescan();
    // Checks the chosen name and the password and stores them on the bridge.
    QCoro::Task<void> save();
    // Shows text in the message card; none hides it.
    void say(std::optional<QString> text, bool bad = false);

signals:
    // The screen has been drawn again from its state.
    void redrawn();

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class SetupPageProbe;

    // What the screen shows, in the order of the state table.
    enum class Stage { Waiting, Form, Stored };

    Qx7d _dev();
    void _redraw();
    void _placeFocus();
    QWidget *_firstControl() const;
    void _onChosen(const QString &value);
    void _onSaveRequested();

    std::shared_ptr<LinkRouter> _router;
    std::optional<QString> _ip;
    std::optional<Qx7d> _link;
    SetupState _state;

    SetupInstructions *_instructions = nullptr; // new-bridge mode only
    BusySpinner *_spinner = nullptr;            // change-of-network mode only
    SetupForm *_form;
    MessageCard *_message;
    QPushButton *_home;

    Stage _stage = Stage::Waiting;
    bool _wasBusy = false;
    // The control that had focus when an operation began; it gets it back afterwards.
    QPointer<QWidget> _focusBeforeBusy;
    QPointer<QWidget> _focusAfterDisable;
};
