/*
 * Builds the settings column and keeps its controls, the typed settings structs and the settings
 * file in step. reload() fills the structs, and the raw JSON members they came from, out of the
 * application's settings, then sets the controls from them. An edit goes the other way: its
 * handler changes a struct, merges it into the raw member with toJson(), puts the result in the
 * shared Saving as wanted and calls _save(). One _save() at a time loops until wanted and written
 * agree, holding Saving by shared pointer so that it can finish after the page is destroyed.
 */
#include "settings_screen/settings_page.h"

#include "settings/app_settings.h"
#include "settings_screen/limit_fields.h"
#include "settings_screen/number_field.h"
#include "shell/still_shown.h"
#include "style/theme.h"
#include "tray/system_tray.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSignalBlocker>

namespace {

constexpr int kMessageMs = 4000;

QLabel *sectionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::font(14, QFont::Medium));
    Theme::tint(label, Theme::roles().primary);
    return label;
}

// Returned without text: the fixed notes get theirs straight away in the constructor, the ones
// under the switches get theirs from _redraw(), since it depends on the settings.
QLabel *noteLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(Theme::font(13));
    Theme::tint(label, Theme::roles().onSurfaceVariant);
    return label;
}

// Wraps the count in an optional because Show returns one, with nullopt standing for an empty
// field. This value is never empty.
std::optional<qint64> seconds(std::chrono::seconds s) {
    return s.count();
}

} // namespace

// The members as they are to be in the file and as they were last written: a save
// writes until both agree, and outlives the screen.
struct SettingsPage::Saving {
    // One top-level member of the settings file. A handler changes wanted only, and _save() sets
    // written once a write has succeeded, so a difference between the two means there is work
    // left.
    struct Member {
        QJsonObject wanted, written;
    };
    QMap<QString, Member> members;
    // True from the start of a _save() loop to its end, across its waits. It keeps a second loop
    // from starting and tells reload() not to reset the members.
    bool running = false;

    // A member whose wanted value has not been written; none when all have.
    std::optional<QString> unwritten() const {
        // QMap goes through its keys in sorted order, so with several members waiting the one with
        // the smallest key is written first, whichever was edited first.
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            if (it->wanted != it->written)
                return it.key();
        }
        return std::nullopt;
    }
};

// Creates every control before the first _redraw() and reload(), which use them all. The rows
// appear in the order they are added here.
SettingsPage::SettingsPage(AppSettings *settings, SystemTray *tray, SessionStart session,
                           QWidget *parent)
    : Screen(QStringLiteral("설정"), parent), _settings(settings), _tray(tray),
      _session(std::move(session)), _saving(std::make_shared<Saving>()) {
    QWidget *column = setColumnBody(QMargins(16, 8, 16, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    layout->addWidget(sectionLabel(QStringLiteral("창과 시작"), column));
    _stay = new QCheckBox(QStringLiteral("창을 닫아도 알림 영역에서 계속 실행"), column);
    _stay->setObjectName(QStringLiteral("settingsStayInTray"));
    layout->addWidget(_stay);
    _stayNote = noteLabel(column);
    _stayNote->setObjectName(QStringLiteral("settingsStayNote"));
    layout->addWidget(_stayNote);
    _start = new QCheckBox(QStringLiteral("로그인하면 자동으로 시작"), column);
    _start->setObjectName(QStringLiteral("settingsStartWithSession"));
    layout->addWidget(_start);
    _startNote = noteLabel(column);
    _startNote->setObjectName(QStringLiteral("settingsStartNote"));
    layout->addWidget(_startNote);

    layout->addSpacing(12);
    layout->addWidget(sectionLabel(QStringLiteral("경고 기준"), column));
    QLabel *limitsNote = noteLabel(column);
    limitsNote->setText(QStringLiteral("기기마다 따로 정하지 않으면 이 기준을 씁니다. 읽은 값이 "
                                       "정한 시간 동안 기준을 넘어야 경고합니다."));
    layout->addWidget(limitsNote);
    using D = AlertSettings;
    // Each LimitFields entry works on the limits alone, while _addLimit() wants functions over the
    // whole AlertSettings, so the lambdas reach into d.limits. They capture copies of show and
    // apply, as they are kept in _limits after this loop has ended.
    for (const LimitFields::Field &limit : LimitFields::all()) {
        _addLimit(
            column, layout, limit.label, QStringLiteral("settings") + limit.name, limit.rules,
            [show = limit.show](const D &d) { return show(d.limits); },
            [apply = limit.apply](D &d, std::optional<qint64> v) { apply(d.limits, v); });
    }
    layout->addSpacing(12);
    layout->addWidget(sectionLabel(QStringLiteral("응답 없음"), column));
    // The apply function dereferences v unchecked, so this field must not accept an empty value.
    // _onLimit() returns on a problem from read() before it applies anything.
    _addLimit(
        column, layout, QStringLiteral("응답이 없으면 경고하기까지 (초)"),
        QStringLiteral("settingsUnanswered"),
        {D::minUnanswered.count(), D::maxUnanswered.count(), 0, false, QStringLiteral("초")},
        [](const D &d) { return seconds(d.unanswered); },
        [](D &d, std::optional<qint64> v) { d.unanswered = std::chrono::seconds(*v); });
    layout->addSpacing(12);
    layout->addWidget(sectionLabel(QStringLiteral("응답 불안정"), column));
    QLabel *unsteadyNote = noteLabel(column);
    unsteadyNote->setText(QStringLiteral("응답이 끊겼다가 다시 오기를 되풀이하는 기기를 "
                                         "알립니다. 비워 두면 보지 않습니다."));
    layout->addWidget(unsteadyNote);
    _addLimit(
        column, layout,
        QStringLiteral("최근 요청 %1번 중 응답이 끊긴 횟수가 이만큼이면 경고 (번)")
            .arg(AlertSettings::unsteadyWindow),
        QStringLiteral("settingsUnsteady"),
        {D::minUnsteady, D::maxUnsteady, 0, true, QStringLiteral("번")},
        [](const D &d) -> std::optional<qint64> { return d.unsteadyDropouts; },
        [](D &d, std::optional<qint64> v) {
            // An empty field clears the count, which turns this alert off; it is not the same as
            // zero.
            d.unsteadyDropouts = v ? std::optional<int>(int(*v)) : std::nullopt;
        });
    layout->addSpacing(12);
    layout->addWidget(sectionLabel(QStringLiteral("전력 사용량"), column));
    QLabel *energyNote = noteLabel(column);
    energyNote->setText(QStringLiteral("kWh당 가격을 정하면 \"전력 사용량\"에 요금이 함께 "
                                       "보입니다. 1분 단위 기록은 정한 날수만큼, 시간별·일별 "
                                       "합계는 비워 두면 계속 보관합니다."));
    layout->addWidget(energyNote);
    using E = EnergySettings;
    // Makes the show and apply pair for a retention period from a pointer to its member, so that
    // the three periods share one conversion between optional<int> and optional<qint64>. The
    // widget pointer stays null until _addEnergyField() creates the field.
    auto days = [](std::optional<int> E::*member) {
        return EnergyField{nullptr,
                           [member](const E &e) -> std::optional<qint64> {
                               const std::optional<int> d = e.*member;
                               return d ? std::optional<qint64>(*d) : std::nullopt;
                           },
                           [member](E &e, std::optional<qint64> v) {
                               e.*member = v ? std::optional<int>(int(*v)) : std::nullopt;
                           }};
    };
    // The field counts in tenths of a won, with one decimal place, so the upper bound is
    // multiplied by 10 as well. A price of 120.5 is held as 1205 and turned back with 1205 / 10.0.
    _addEnergyField(
        column, layout, QStringLiteral("전력 요금 (원/kWh)"), QStringLiteral("settingsWonPerKwh"),
        {0, qint64(E::maxWonPerKwh) * 10, 1, true, QStringLiteral("원")},
        EnergyField{nullptr,
                    [](const E &e) -> std::optional<qint64> {
                        // Rounds to the nearest tenth instead of cutting off: 120.56 in the file
                        // gives 1205.6, which becomes 1206.
                        return e.wonPerKwh ? std::optional<qint64>(qRound64(*e.wonPerKwh * 10))
                                           : std::nullopt;
                    },
                    [](E &e, std::optional<qint64> v) {
                        e.wonPerKwh = v ? std::optional<double>(double(*v) / 10.0) : std::nullopt;
                    }});
    _addEnergyField(column, layout, QStringLiteral("1분 단위 기록 보관 (일, 비우면 계속)"),
                    QStringLiteral("settingsMinuteDays"),
                    {E::minDays, E::maxDays, 0, true, QStringLiteral("일")}, days(&E::minuteDays));
    _addEnergyField(column, layout, QStringLiteral("시간별 합계 보관 (일, 비우면 계속)"),
                    QStringLiteral("settingsHourDays"),
                    {E::minDays, E::maxDays, 0, true, QStringLiteral("일")}, days(&E::hourDays));
    _addEnergyField(column, layout, QStringLiteral("일별 합계 보관 (일, 비우면 계속)"),
                    QStringLiteral("settingsDayDays"),
                    {E::minDays, E::maxDays, 0, true, QStringLiteral("일")}, days(&E::dayDays));
    layout->addSpacing(12);
    layout->addWidget(sectionLabel(QStringLiteral("원격 연결"), column));
    _relay = new RelayGroup(column);
    _relay->setObjectName(QStringLiteral("settingsRelay"));
    layout->addWidget(_relay);
    // The group has already checked and stored the edit by the time it emits this, so the page
    // keeps no relay struct of its own and only merges the group's settings into the raw member.
    connect(_relay, &RelayGroup::edited, this, [this] {
        _saving->members[RelayServerSettings::key()].wanted =
            _relay->settings().toJson(_relayMember);
        _save();
    });
    layout->addSpacing(12);
    layout->addWidget(sectionLabel(QStringLiteral("업데이트"), column));
    _checkUpdates = new QCheckBox(QStringLiteral("새 버전이 있는지 하루 한 번 확인"), column);
    _checkUpdates->setObjectName(QStringLiteral("settingsCheckUpdates"));
    layout->addWidget(_checkUpdates);
    _updatesNote = noteLabel(column);
    _updatesNote->setObjectName(QStringLiteral("settingsUpdatesNote"));
    layout->addWidget(_updatesNote);
    layout->addStretch(1);

    connect(_stay, &QCheckBox::toggled, this, &SettingsPage::_onStayInTray);
    connect(_start, &QCheckBox::toggled, this, &SettingsPage::_onStartWithSession);
    connect(_checkUpdates, &QCheckBox::toggled, this, &SettingsPage::_onCheckUpdates);
    // Shows the notes and the disabled state for the time before the first load, while _loaded is
    // still false.
    _redraw();
    reload();
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::_addLimit(QWidget *column, QBoxLayout *layout, const QString &label,
                             const QString &name, const NumberField::Rules &rules, Show show,
                             Apply apply) {
    auto *field = new NumberField(label, rules, column);
    field->setObjectName(name);
    field->lineEdit()->setObjectName(name + QStringLiteral("Edit"));
    layout->addWidget(field);
    _limits.append({field, std::move(show), std::move(apply)});
    // The handler captures the position, not a reference, because a later append may move the
    // list's elements. Entries are only ever appended, so the index stays right.
    const qsizetype index = _limits.size() - 1;
    connect(field, &NumberField::edited, this, [this, index] { _onLimit(_limits.at(index)); });
}

void SettingsPage::_addEnergyField(QWidget *column, QBoxLayout *layout, const QString &label,
                                   const QString &name, const NumberField::Rules &rules,
                                   EnergyField field) {
    // Fills in the widget pointer the caller left null. This has to come before the entry is
    // stored, as the handlers and reload() use it unchecked.
    field.field = new NumberField(label, rules, column);
    field.field->setObjectName(name);
    field.field->lineEdit()->setObjectName(name + QStringLiteral("Edit"));
    layout->addWidget(field.field);
    _energyFields.append(std::move(field));
    const qsizetype index = _energyFields.size() - 1;
    connect(_energyFields.at(index).field, &NumberField::edited, this,
            [this, index] { _onEnergyField(_energyFields.at(index)); });
}

// Works on a copy, so a refused value leaves _energy as it was. An edit that ends with the same
// value returns before the save.
void SettingsPage::_onEnergyField(const EnergyField &field) {
    const NumberField::Read read = field.field->read();
    if (!read.problem.isEmpty()) {
        field.field->setProblem(read.problem);
        return;
    }
    EnergySettings next = _energy;
    field.apply(next, read.value);
    field.field->setValue(read.value);
    if (next == _energy)
        return;
    _energy = next;
    _saving->members[EnergySettings::key()].wanted = _energy.toJson(_energyMember);
    _save();
}

QCoro::Task<void> SettingsPage::reload() {
    // Made before the wait, since the page may be destroyed while the file is being read. After
    // the wait, no member may be touched until this has been checked.
    const StillShown shown(this);
    if (!_settings)
        co_return;
    co_await _settings->load();
    if (!shown || !_settings)
        co_return;
    // The raw members are kept beside the typed structs so that toJson() can write back entries
    // the structs do not know.
    _trayMember = _settings->member(TraySettings::key());
    _alertsMember = _settings->member(AlertSettings::key());
    _updatesMember = _settings->member(UpdateSettings::key());
    _energyMember = _settings->member(EnergySettings::key());
    _relayMember = _settings->member(RelayServerSettings::key());
    _energy = _settings->energy();
    _traySettings = _settings->tray();
    // The session's entry overrides what the file says. That alone writes nothing, because wanted
    // and written below both start from the file's member; the file catches up with the next tray
    // save.
    _traySettings.startWithSession = _session.isOn();
    _alerts = _settings->alerts();
    _updates = _settings->get<UpdateSettings>();
    // Outside a save, what was just loaded becomes the baseline, which also drops a change whose
    // write failed. During a save the entries are left alone: resetting wanted would lose an edit
    // that is still waiting to be written.
    if (!_saving->running) {
        _saving->members[TraySettings::key()] = {_trayMember, _trayMember};
        _saving->members[AlertSettings::key()] = {_alertsMember, _alertsMember};
        _saving->members[UpdateSettings::key()] = {_updatesMember, _updatesMember};
        _saving->members[EnergySettings::key()] = {_energyMember, _energyMember};
        _saving->members[RelayServerSettings::key()] = {_relayMember, _relayMember};
    }
    _tray->setStayInTray(_traySettings.stayInTray);
    {
        // Without the blockers, setChecked() would emit toggled and run the handlers as if the
        // person had flipped the switches, rewriting the session's entry and starting a save.
        const QSignalBlocker quietStay(_stay);
        const QSignalBlocker quietStart(_start);
        const QSignalBlocker quietUpdates(_checkUpdates);
        _stay->setChecked(_traySettings.stayInTray);
        _start->setChecked(_traySettings.startWithSession);
        _checkUpdates->setChecked(_updates.checksOnTheirOwn());
    }
    for (const Limit &limit : std::as_const(_limits))
        limit.field->setValue(limit.show(_alerts));
    for (const EnergyField &field : std::as_const(_energyFields))
        field.field->setValue(field.show(_energy));
    // The group holds the only typed copy of the relay settings, so during a save it keeps what it
    // shows instead of going back to the loaded values.
    if (!_saving->running)
        _relay->setSettings(_settings->relay());
    _loaded = true;
    _redraw();
    emit loaded();
}

QString SettingsPage::trayNote() const {
    if (!SystemTray::isAvailable())
        return QStringLiteral("이 컴퓨터에는 알림 영역(시스템 트레이)이 없어 이 설정은 쓰이지 "
                              "않습니다. 창을 닫으면 프로그램이 끝납니다.");
    return QStringLiteral("창을 닫으면 알림 영역에 아이콘으로 남아 상태 확인과 경고를 이어 "
                          "갑니다. 아이콘의 \"열기\"로 창을 다시 열고 \"끝내기\"로 끝냅니다.");
}

// Needs both the setting and a tray on this computer: with the setting on but no tray, the note
// says that the window opens.
QString SettingsPage::sessionNote() const {
    if (_traySettings.stayInTray && SystemTray::isAvailable())
        return QStringLiteral("로그인하면 창 없이 알림 영역에서 시작합니다.");
    return QStringLiteral("로그인하면 QX7D 창이 열립니다.");
}

// Tells three cases apart: no feed set, a feed that feedUrl() does not accept, shown in full so it
// can be corrected, and a usable one, of which only the host is shown.
QString SettingsPage::updatesNote() const {
    if (_updates.feed.isEmpty())
        return QStringLiteral("업데이트 주소가 정해져 있지 않아 확인하지 않습니다. 설치 "
                              "프로그램이나 관리자가 settings.json에 주소를 넣습니다.");
    const std::optional<QUrl> feed = _updates.feedUrl();
    if (!feed)
        return QStringLiteral("업데이트 주소(%1)가 https 주소가 아니어서 확인하지 않습니다.")
            .arg(_updates.feed);
    return QStringLiteral("켜 두면 하루 한 번 %1에 새 버전이 있는지 묻고 \"정보\"에 "
                          "알려 줍니다. 아무것도 내려받거나 설치하지 않습니다.")
        .arg(feed->host());
}

void SettingsPage::_onCheckUpdates(bool on) {
    _updates.check = on;
    _saving->members[UpdateSettings::key()].wanted = _updates.toJson(_updatesMember);
    _save();
    _redraw();
}

// A failure to rewrite the session's entry is only reported; the tray choice itself still holds
// and is saved.
void SettingsPage::_onStayInTray(bool on) {
    _traySettings.stayInTray = on;
    _tray->setStayInTray(on);
    // A start with the session follows: in the tray or with the window.
    if (_session.isOn() && !_session.turnOn(on))
        showMessage(QStringLiteral("자동 시작을 바꾸지 못했습니다."), kMessageMs);
    _wantTray();
    _redraw();
}

void SettingsPage::_onStartWithSession(bool on) {
    const Result<void> turned = on ? _session.turnOn(_traySettings.stayInTray) : _session.turnOff();
    if (!turned)
        showMessage(on ? QStringLiteral("자동 시작을 켜지 못했습니다.")
                       : QStringLiteral("자동 시작을 끄지 못했습니다."),
                    kMessageMs);
    // Asks the session again instead of trusting the request. If turning on fails, isOn() is still
    // false while the box is checked, so the box is cleared again, with signals blocked to keep
    // this handler from running a second time.
    _traySettings.startWithSession = _session.isOn();
    if (_start->isChecked() != _traySettings.startWithSession) {
        const QSignalBlocker quiet(_start);
        _start->setChecked(_traySettings.startWithSession);
    }
    _wantTray();
    _redraw();
}

// Checks in two steps: the field's own rules first, then the limits as a set, on a copy that holds
// the new value. _alerts changes only when both pass, so its limits stay consistent with each
// other.
void SettingsPage::_onLimit(const Limit &limit) {
    const NumberField::Read read = limit.field->read();
    if (!read.problem.isEmpty()) {
        limit.field->setProblem(read.problem);
        return;
    }
    AlertSettings next = _alerts;
    limit.apply(next, read.value);
    if (const QString problem = LimitFields::problem(next.limits); !problem.isEmpty()) {
        limit.field->setProblem(problem);
        return;
    }
    limit.field->setValue(read.value);
    if (next != _alerts) {
        _alerts = next;
        _saving->members[AlertSettings::key()].wanted = _alerts.toJson(_alertsMember);
        _save();
    }
    // The other voltage may have been refused only for standing against this one.
    for (const Limit &other : std::as_const(_limits)) {
        // Say a low limit of 255 was refused against a high limit of 250. Once the high one
        // becomes 260, the low field still shows a problem though its text reads well, so it is
        // tried again against the new _alerts. A retry that is refused returns before reaching
        // this loop.
        if (other.field != limit.field && !other.field->problem().isEmpty() &&
            other.field->read().problem.isEmpty())
            _onLimit(other);
    }
}

// Both tray and session switches end here, as their values share one member of the file.
void SettingsPage::_wantTray() {
    _saving->members[TraySettings::key()].wanted = _traySettings.toJson(_trayMember);
    _save();
}

// Callers do not wait for it. Everything used after a wait is held in locals, because the page may
// be gone by then.
QCoro::Task<void> SettingsPage::_save() {
    const std::shared_ptr<Saving> saving = _saving;
    if (saving->running)
        co_return; // the save under way writes this change too
    saving->running = true;
    const StillShown shown(this);
    const QPointer<AppSettings> settings = _settings;
    Result<void> saved;
    // Looks for work afresh in each round, so edits made during a write are picked up here. The
    // loop also ends if the settings object is destroyed.
    while (settings) {
        const std::optional<QString> key = saving->unwritten();
        if (!key)
            break;
        // A copy, because wanted may change during the write. If A is being written and the person
        // then chooses B and C, written becomes A, which differs from C, and the next round writes
        // C; B is never written.
        const QJsonObject member = saving->members.value(*key).wanted;
        saved = co_await settings->set(*key, member);
        // written keeps its old value after a failure, so the member still counts as unwritten and
        // the next _save() tries it again.
        if (!saved)
            break;
        saving->members[*key].written = member;
    }
    // Cleared even when the page is gone, and before saved() is emitted, so that an edit made in
    // answer to the signal can start a new save.
    saving->running = false;
    if (!shown)
        co_return;
    if (!saved)
        shown->showMessage(QStringLiteral("설정을 저장하지 못했습니다."), kMessageMs);
    emit shown->saved();
}

// Ending an edit can run its handler and start a save, which may go on after the screen is hidden.
void SettingsPage::hideEvent(QHideEvent *event) {
    // An edit still in its field when the screen goes counts as ended.
    for (const Limit &limit : std::as_const(_limits))
        limit.field->finishEdit();
    for (const EnergyField &field : std::as_const(_energyFields))
        field.field->finishEdit();
    _relay->finishEdits();
    Screen::hideEvent(event);
}

// Derives the notes and the enabled states from the current structs and sets no values, so it can
// be called from any handler without starting a save.
void SettingsPage::_redraw() {
    _stayNote->setText(trayNote());
    _startNote->setText(sessionNote());
    _updatesNote->setText(updatesNote());
    _stay->setAccessibleDescription(trayNote());
    _start->setAccessibleDescription(sessionNote());
    _checkUpdates->setAccessibleDescription(updatesNote());
    _stay->setEnabled(_loaded);
    _start->setEnabled(_loaded);
    // Also needs a usable feed: without one there is nothing to ask, and the note under the switch
    // gives the reason.
    _checkUpdates->setEnabled(_loaded && _updates.feedUrl().has_value());
    for (const Limit &limit : std::as_const(_limits))
        limit.field->setEnabled(_loaded);
    _relay->setEnabled(_loaded);
}

void SettingsPage::setCertificateChooser(RelayGroup::Choose choose) {
    _relay->setChooser(std::move(choose));
}
