#pragma once

#include "base/session_start.h"
#include "settings/alert_settings.h"
#include "settings/energy_settings.h"
#include "settings/tray_settings.h"
#include "settings_screen/number_field.h"
#include "settings_screen/relay_group.h"
#include "shell/screen.h"
#include "update/update_settings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class QBoxLayout;
class QCheckBox;
class QLabel;
class SystemTray;

// "설정": staying in the tray when the window closes, starting with the session, the
// default alert limits of every bridge, the time a bridge may go unanswered before its
// alert, the price of a kWh (원/kWh) and how long the energy record keeps its rows, the
// relay server remote-ready bridges are reached through ("원격 연결"), and
// whether to ask the venue's update feed once a day for a new version (off
// until the person allows it, and only when a feed is set). Every change takes effect at once: a
// switch when it is flipped, a number when its edit ends and it is a value within its rules
// (otherwise the field says what is wrong and nothing is saved). The file's other members, and
// whatever else its members hold, are kept.
//
// Starting with the session shows the entry the session starts from, not what the file
// last said: an entry removed by hand shows as off.
//
// What it shows and writes goes through the application's settings object, which reads
// the file again on the way in only when it has changed.
class SettingsPage : public Screen {
    Q_OBJECT
public:
    SettingsPage(AppSettings *settings, SystemTray *tray, SessionStart session = SessionStart(),
                 QWidget *parent = nullptr);
    ~SettingsPage() override;

    // Reads the settings (the file, when it has changed) and the session's entry again
    // and shows them.
    QCoro::Task<void> reload();
    bool isLoaded() const { return _loaded; }

    // What the notes under the switches say.
    QString trayNote() const;
    QString sessionNote() const;
    QString updatesNote() const;

    // How "원격 연결" asks for a certificate file (a file dialog unless set).
    void setCertificateChooser(RelayGroup::Choose choose);

signals:
    void loaded();
    // The changes made so far have been written, or their write has failed.
    void saved();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    struct Saving;
    using Apply = std::function<void(AlertSettings &, std::optional<qint64>)>;
    using Show = std::function<std::optional<qint64>(const AlertSettings &)>;
    struct Limit {
        NumberField *field;
        Show show;
        Apply apply;
    };

    struct EnergyField {
        NumberField *field;
        std::function<std::optional<qint64>(const EnergySettings &)> show;
        std::function<void(EnergySettings &, std::optional<qint64>)> apply;
    };
    void _addEnergyField(QWidget *column, QBoxLayout *layout, const QString &label,
                         const QString &name, const NumberField::Rules &rules, EnergyField field);
    void _onEnergyField(const EnergyField &field);
    void _addLimit(QWidget *column, QBoxLayout *layout, const QString &label, const QString &name,
                   const NumberField::Rules &rules, Show show, Apply apply);
    void _onStayInTray(bool on);
    void _onStartWithSession(bool on);
    void _onCheckUpdates(bool on);
    void _onLimit(const Limit &limit);
    void _wantTray();
    QCoro::Task<void> _save();
    void _redraw();

    // The application's, which outlives the screen: its saves go on after it.
    QPointer<AppSettings> _settings;
    SystemTray *_tray;
    SessionStart _session;
    std::shared_ptr<Saving> _saving;
    TraySettings _traySettings;
    AlertSettings _alerts;
    UpdateSettings _updates;
    EnergySettings _energy;
    QJsonObject _energyMember;
    QList<EnergyField> _energyFields;
    QJsonObject _trayMember;
    QJsonObject _alertsMember;
    QJsonObject _updatesMember;
    QJsonObject _relayMember;
    RelayGroup *_relay;
    bool _loaded = false;

    QCheckBox *_stay;
    QLabel *_stayNote;
    QCheckBox *_start;
    QLabel *_startNote;
    QCheckBox *_checkUpdates;
    QLabel *_updatesNote;
    QList<Limit> _limits;
};
