#include "setup/setup_page.h"

#include "link/hex_text.h"
#include "link/setup_settings.h"
#include "link/wifi_rules.h"
#include "setup/network_picker.h"
#include "setup/setup_form.h"
#include "setup/setup_instructions.h"
#include "shell/screen_stack.h"
#include "shell/still_shown.h"
#include "shell/top_bar.h"
#include "style/shown_text.h"
#include "widgets/busy_spinner.h"
#include "widgets/buttons.h"
#include "widgets/message_card.h"
#include "widgets/password_field.h"

#include <QBoxLayout>
#include <QCoroTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

using namespace std::chrono_literals;

const QString SetupPage::manualEntry = QChar(u'\0') + QStringLiteral("manual");
std::chrono::milliseconds SetupPage::rescanPause{700};

namespace {

// A bridge in setup mode may take a while to accept a connection.
constexpr std::chrono::milliseconds kContactConnect = 3s;

QCoro::Task<void> pause(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

QString savedText(bool newBridge, const QString &sentName) {
    // Joined piece by piece: a network name may hold anything, "%1" included. It shows
    // as the list shows it.
    const QString name = oneLineText(sentName);
    if (newBridge)
        return QStringLiteral("저장했습니다. QX7D이 \"") + name +
               QStringLiteral("\" 에 연결합니다.\n\n이 기기의 Wi-Fi를 원래 쓰던 공유기(\"") + name +
               QStringLiteral("\")로 되돌린 뒤, 첫 화면에서 \"기기 찾기\"를 누르세요.");
    return QStringLiteral("저장했습니다. QX7D이 \"") + name +
           QStringLiteral("\" 로 옮겨 갑니다.\n\n이 기기도 \"") + name +
           QStringLiteral("\" 에 연결한 뒤, 첫 화면에서 \"기기 찾기\"를 누르세요.");
}

} // namespace

SetupPage::SetupPage(std::shared_ptr<LinkRouter> router, std::optional<QString> ip, QWidget *parent)
    : Screen(ip ? QStringLiteral("공유기 바꾸기") : QStringLiteral("새 기기 공유기 설정"), parent),
      _router(std::move(router)), _ip(std::move(ip)) {
    // One column, centred, at most 520 wide, that scrolls.
    QWidget *column = setColumnBody(QMargins(16, 16, 16, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    if (isNewBridge()) {
        _instructions = new SetupInstructions(column);
        QObject::connect(_instructions, &SetupInstructions::nextRequested, this,
                         [this] { connect(); });
        layout->addWidget(_instructions);
    } else {
        _spinner = new BusySpinner(column);
        _spinner->setObjectName(QStringLiteral("spinner"));
        _spinner->setAccessibleName(QStringLiteral("확인하는 중…"));
        layout->addWidget(_spinner, 0, Qt::AlignHCenter);
    }

    _form = new SetupForm(column);
    QObject::connect(_form, &SetupForm::chosen, this, &SetupPage::_onChosen);
    QObject::connect(_form, &SetupForm::rescanRequested, this, [this] { rescan(); });
    QObject::connect(_form, &SetupForm::saveRequested, this, &SetupPage::_onSaveRequested);
    layout->addWidget(_form);

    _message = new MessageCard(column);
    layout->addWidget(_message);

    _home = Buttons::filled(QStringLiteral("첫 화면으로"), std::nullopt, column);
    _home->setObjectName(QStringLiteral("home"));
    QObject::connect(_home, &QPushButton::clicked, this, [this] {
        if (ScreenStack *screens = stack())
            screens->popToFirst();
    });
    layout->addWidget(_home);
    layout->addStretch(1);

    _redraw();
    if (!_instructions)
        connect();
}

SetupPage::~SetupPage() = default;

Qx7d SetupPage::_dev() {
    // Local only: a link made from an address alone has no cloud identity.
    if (!_link)
        _link.emplace(_router, _ip.value_or(SetupSettings::accessPointAddress()));
    return *_link;
}

void SetupPage::say(std::optional<QString> text, bool bad) {
    _state.message = std::move(text);
    _state.messageBad = bad;
    _redraw();
}

QCoro::Task<void> SetupPage::connect() {
    if (_state.busy)
        co_return;
    const StillShown shown(this);
    const Qx7d link = _dev();
    _state.busy = true;
    _redraw();
    say(std::nullopt);

    const std::optional<QString> version = co_await link.version(kContactConnect);
    if (!shown)
        co_return;
    if (!version) {
        _state.busy = false;
        _redraw();
        say(isNewBridge() ? QStringLiteral("QX7D이 응답하지 않습니다. 이 기기의 Wi-Fi가 "
                                           "QX7D-XXXX에 연결돼 있는지 확인해 주세요.")
                          : QStringLiteral("QX7D이 응답하지 않습니다."),
            true);
        co_return;
    }

    const std::optional<QStringList> networks = co_await link.routers();
    if (!shown)
        co_return;
    const std::optional<QString> stored = co_await link.savedRouter();
    if (!shown)
        co_return;

    _state.busy = false;
    _state.contacted = true;
    _state.networks = networks.value_or(QStringList());
    if (stored && _state.networks.contains(*stored))
        _state.selected = *stored;
    else if (!_state.networks.isEmpty())
        _state.selected = _state.networks.first();
    else
        _state.selected = manualEntry;
    _redraw();
    if (!networks)
        say(QStringLiteral("공유기 목록을 읽지 못했습니다. 이름을 직접 입력해 주세요. "
                           "(QX7D 프로그램 0.2.5 이상에서 목록이 나옵니다)"),
            true);
}

QCoro::Task<void> SetupPage::rescan() {
    if (_state.busy)
        co_return;
    const StillShown shown(this);
    const Qx7d link = _dev();
    _state.busy = true;
    _redraw();
    say(QStringLiteral("주변 공유기를 다시 찾는 중…"));

    std::optional<QStringList> networks;
    const bool surveying = co_await link.rescan();
    if (!shown)
        co_return;
    if (surveying) {
        // Without an acknowledged survey there is no new list to ask for.
        co_await pause(rescanPause);
        if (!shown)
            co_return;
        networks = co_await link.routers();
        if (!shown)
            co_return;
    }

    _state.busy = false;
    if (networks) {
        _state.networks = *networks;
        // A network still listed stays chosen, and so does a typed name.
        if (_state.selected != manualEntry &&
            !(_state.selected && _state.networks.contains(*_state.selected)))
            _state.selected = _state.networks.isEmpty() ? manualEntry : _state.networks.first();
    }
    _redraw();
    say(networks ? std::nullopt
                 : std::optional(QStringLiteral("다시 찾지 못했습니다. 잠시 뒤 다시 눌러 주세요.")),
        true);
}

QCoro::Task<void> SetupPage::save() {
    if (_state.busy)
        co_return;
    const QString name = (_state.selected == manualEntry ? _form->nameField()->text()
                                                         : _state.selected.value_or(QString()))
                             .trimmed();
    // Sent as typed: spaces at either end may belong to the password.
    const QString password = _form->passwordField()->text();
    if (name.isEmpty()) {
        say(QStringLiteral("공유기를 고르거나 이름을 넣어 주세요."), true);
        co_return;
    }
    if (!WifiRules::nameFits(name)) {
        say(QStringLiteral("공유기 이름이 너무 깁니다."), true);
        co_return;
    }
    if (!WifiRules::passwordFits(password)) {
        say(QStringLiteral("비밀번호는 8자에서 64자 사이입니다. 비밀번호가 없는 공유기는 비워 "
                           "둡니다."),
            true);
        co_return;
    }

    const StillShown shown(this);
    const Qx7d link = _dev();
    _state.busy = true;
    _redraw();
    say(QStringLiteral("저장하는 중…"));

    const bool stored = co_await link.saveRouter(name, password);
    if (!shown)
        co_return;
    _state.busy = false;
    _state.saved = stored;
    _redraw();
    if (!stored) {
        say(QStringLiteral("저장하지 못했습니다. 다시 해 주세요."), true);
        co_return;
    }
    say(savedText(isNewBridge(), name));
}

void SetupPage::_onChosen(const QString &value) {
    _state.selected = value;
    _redraw();
}

void SetupPage::_onSaveRequested() {
    if (!_state.busy)
        save();
}

void SetupPage::_redraw() {
    const bool starting = _state.busy && !_wasBusy;
    if (starting) {
        QWidget *focus = window()->focusWidget();
        _focusBeforeBusy = focus && isAncestorOf(focus) ? focus : nullptr;
    }

    if (_instructions) {
        _instructions->setVisible(!_state.contacted);
        _instructions->setBusy(_state.busy);
    }
    if (_spinner)
        _spinner->setVisible(!_state.contacted && _state.busy);
    _form->draw(_state, manualEntry);
    _form->setVisible(_state.contacted && !_state.saved);
    if (_state.message)
        _message->setMessage(*_state.message, _state.messageBad);
    _message->setVisible(_state.message.has_value());
    _home->setVisible(_state.saved);

    _placeFocus();
    _wasBusy = _state.busy;
    emit redrawn();
}

void SetupPage::_placeFocus() {
    const Stage stage = _state.saved       ? Stage::Stored
                        : _state.contacted ? Stage::Form
                                           : Stage::Waiting;
    QWidget *focus = window()->focusWidget();
    if (stage != _stage) {
        // The block that had focus is gone: the first control of the new one takes it.
        _stage = stage;
        if (QWidget *first = _firstControl())
            first->setFocus();
    } else if (_state.busy && !_wasBusy) {
        // Disabling the pressed control moved focus on; note where it went.
        _focusAfterDisable = focus;
    } else if (!_state.busy && _wasBusy && _focusBeforeBusy && focus == _focusAfterDisable &&
               _focusBeforeBusy->isVisibleTo(this) && _focusBeforeBusy->isEnabled()) {
        // Unless the person has moved on meanwhile, the control pressed gets it back.
        _focusBeforeBusy->setFocus();
    }
}

QWidget *SetupPage::_firstControl() const {
    switch (_stage) {
    case Stage::Waiting:
        return _instructions ? _instructions->nextButton() : nullptr;
    case Stage::Form:
        return _form->picker();
    case Stage::Stored:
        return _home;
    }
    return nullptr;
}

void SetupPage::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    // A screen shown over another starts at its first control, not at the top bar's
    // back control, unless it had focus somewhere before.
    QWidget *focus = focusWidget();
    if (!focus || focus == topBar()->backButton() || !focus->isVisibleTo(this)) {
        if (QWidget *first = _firstControl())
            first->setFocus();
    }
}
