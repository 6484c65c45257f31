/*
 * Edits the relay server's host, port and certificate, and locks those that an environment
 * variable sets. setSettings() keeps the saved settings in _settings but displays what is in force
 * once the environment is laid over them. An edit handler checks its own field, changes that one
 * member in a copy of _settings and passes the copy to _take(), which stores it and emits edited()
 * if anything differs. A rejected text stays in its field with a note under it, and _settings
 * keeps its former value. _hostShown and _certificateShown hold the text last dealt with, so one
 * edit is handled once.
 */
#include "settings_screen/relay_group.h"

#include "relay/relay_settings.h"
#include "settings_screen/number_field.h"
#include "style/theme.h"
#include "widgets/buttons.h"
#include "widgets/text_field.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QUrl>

namespace {

QLabel *noteLabel(QWidget *parent, const QString &name) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Plain text keeps anything that looks like markup in a note from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(12));
    Theme::tint(label, Theme::roles().onSurfaceVariant);
    label->hide();
    return label;
}

QString setByVariable(const char *variable) {
    return QStringLiteral("환경 변수 %1이(가) 정한 값입니다. 여기서는 바꿀 수 없습니다.")
        .arg(QLatin1String(variable));
}

// A note under a field: what the environment sets, or what is wrong with the value typed
// (in the error colour); also the field's accessible description.
void showUnder(QLabel *label, QWidget *field, const QString &text, bool problem,
               const QString &otherwise = {}) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
    Theme::tint(label, problem ? Theme::roles().error : Theme::roles().onSurfaceVariant);
    // Without a note the field goes back to the description given in otherwise, by default none.
    field->setAccessibleDescription(text.isEmpty() ? otherwise : text);
}

// A host name or an address, nothing around it.
bool isHost(const QString &text) {
    // Characters that belong to a whole URL are turned away first: "relay.example.com/x" fails at
    // the slash, "user@relay" at the sign. QUrl's strict mode then judges what remains, and an
    // empty text fails the last test.
    for (const QChar c : text) {
        if (c.isSpace() || c == u'/' || c == u'@')
            return false;
    }
    QUrl url;
    url.setHost(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// Gives an empty string when the dialog is cancelled.
QString askCertificate(QWidget *over, const QString &current) {
    return QFileDialog::getOpenFileName(over, QStringLiteral("중계 서버 인증서 선택"), current,
                                        QStringLiteral("PEM 인증서 (*.pem *.crt);;모든 파일 (*)"));
}

} // namespace

// The file dialog is called through _choose, not directly, so the group does not depend on that
// one function.
RelayGroup::RelayGroup(QWidget *parent) : QWidget(parent), _choose(askCertificate) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _note = new QLabel(this);
    _note->setObjectName(QStringLiteral("settingsRelayNote"));
    _note->setWordWrap(true);
    _note->setTextFormat(Qt::PlainText);
    _note->setFont(Theme::font(13));
    Theme::tint(_note, Theme::roles().onSurfaceVariant);
    layout->addWidget(_note);

    _host = new TextField(QStringLiteral("중계 서버 주소"), QStringLiteral("예: relay.example.com"),
                          this);
    _host->setObjectName(QStringLiteral("settingsRelayHost"));
    _host->lineEdit()->setObjectName(QStringLiteral("settingsRelayHostEdit"));
    _host->lineEdit()->setMaxLength(253);
    layout->addWidget(_host);
    _hostNote = noteLabel(this, QStringLiteral("settingsRelayHostNote"));
    layout->addWidget(_hostNote);

    // The port is not optional, so a read without a problem has a value, which _onPort() relies
    // on.
    _port = new NumberField(QStringLiteral("중계 서버 포트"), {1, 65535, 0, false, {}}, this);
    _port->setObjectName(QStringLiteral("settingsRelayPort"));
    _port->lineEdit()->setObjectName(QStringLiteral("settingsRelayPortEdit"));
    layout->addWidget(_port);
    _portNote = noteLabel(this, QStringLiteral("settingsRelayPortNote"));
    layout->addWidget(_portNote);

    _certificate = new TextField(QStringLiteral("중계 서버 인증서 파일 (PEM)"),
                                 QStringLiteral("비우면 시스템이 믿는 인증서만 받습니다"), this);
    _certificate->setObjectName(QStringLiteral("settingsRelayCertificate"));
    _certificate->lineEdit()->setObjectName(QStringLiteral("settingsRelayCertificateEdit"));
    layout->addWidget(_certificate);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    _chooseButton = Buttons::outlined(QStringLiteral("인증서 파일 선택…"), std::nullopt, this);
    _chooseButton->setObjectName(QStringLiteral("settingsRelayChoose"));
    _chooseButton->setAccessibleName(QStringLiteral("중계 서버 인증서 파일 선택"));
    _clearButton = Buttons::text(QStringLiteral("인증서 지우기"), this);
    _clearButton->setObjectName(QStringLiteral("settingsRelayClear"));
    _clearButton->setAccessibleName(QStringLiteral("중계 서버 인증서 지우기"));
    buttons->addWidget(_chooseButton);
    buttons->addWidget(_clearButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    _certificateNote = noteLabel(this, QStringLiteral("settingsRelayCertificateNote"));
    layout->addWidget(_certificateNote);

    // editingFinished also comes when the focus leaves an unchanged field; the host and
    // certificate handlers filter that out by comparing with the shown text. NumberField does the
    // same before it emits edited().
    connect(_host->lineEdit(), &QLineEdit::editingFinished, this, &RelayGroup::_onHost);
    connect(_port, &NumberField::edited, this, &RelayGroup::_onPort);
    connect(_certificate->lineEdit(), &QLineEdit::editingFinished, this,
            &RelayGroup::_onCertificate);
    connect(_chooseButton, &QPushButton::clicked, this, &RelayGroup::_chooseCertificate);
    connect(_clearButton, &QPushButton::clicked, this, [this] {
        // Setting the text from code does not emit editingFinished, so the handler is called by
        // hand.
        _certificate->setText({});
        _onCertificate();
    });
    // Puts notes, read-only flags and buttons into a consistent state before the owner passes its
    // settings. It needs all the widgets above to exist.
    setSettings({});
}

void RelayGroup::setSettings(const RelayServerSettings &settings) {
    using Source = RelaySettings::Source;
    // The saved settings are kept without the environment's values. As locked fields also refuse
    // edits, a variable's value does not find its way into what is saved.
    _settings = settings;
    const RelaySettings relay = RelaySettings::over(settings.named());

    const bool hostSet = relay.hostSource == Source::Environment;
    // A locked field shows the value in force, an open one the saved value, which may be empty.
    _hostShown = hostSet ? relay.host : settings.host;
    _host->setText(_hostShown);
    _host->lineEdit()->setReadOnly(hostSet);
    showUnder(_hostNote, _host->lineEdit(), hostSet ? setByVariable("QX7D_RELAY_HOST") : QString(),
              false);

    const bool portSet = relay.portSource == Source::Environment;
    // Shows the port in force, so an unset one appears as a number and not as an empty field.
    _port->setValue(relay.port);
    _port->lineEdit()->setReadOnly(portSet);
    _portNote->setText(portSet ? setByVariable("QX7D_RELAY_PORT") : QString());
    _portNote->setVisible(portSet);
    // Has to follow setValue(), which clears the problem and with it puts the range hint back as
    // the description.
    if (portSet)
        _port->lineEdit()->setAccessibleDescription(_portNote->text());

    const bool certificateSet = relay.certificateSource == Source::Environment;
    // The environment's path is shown with the platform's separators, a saved one just as it was
    // stored.
    _certificateShown =
        certificateSet ? QDir::toNativeSeparators(relay.certificatePath) : settings.certificate;
    _certificate->setText(_certificateShown);
    _certificate->lineEdit()->setReadOnly(certificateSet);
    _chooseButton->setEnabled(!certificateSet);
    // There is something to clear only when a certificate is saved and no variable overrides it.
    _clearButton->setEnabled(!certificateSet && !settings.certificate.isEmpty());
    showUnder(_certificateNote, _certificate->lineEdit(),
              certificateSet ? setByVariable("QX7D_RELAY_CERT") : QString(), false);
    _showNote();
}

// Works out the settings in force anew from _settings, so the text fits the last accepted edit and
// the environment together.
QString RelayGroup::note() const {
    const RelaySettings relay = RelaySettings::over(_settings.named());
    if (relay.isPlaceholder())
        return QStringLiteral("중계 서버가 정해지지 않아 원격 연결이 되지 않습니다. 공연장 "
                              "네트워크 밖에서 기기에 닿으려면 중계 서버의 주소를 적으세요.");
    return QStringLiteral("같은 공유기에서 답이 없는 기기는 중계 서버 %1(포트 %2)을(를) "
                          "거쳐 연결합니다. 바꾼 값은 다음 요청부터 쓰입니다.")
        .arg(relay.host)
        .arg(relay.port);
}

void RelayGroup::_showNote() {
    _note->setText(note());
    setAccessibleDescription(_note->text());
}

// Takes in text that was typed but not yet ended by Enter or a change of focus, so the owner can
// call this before it uses the settings. The port goes the longer way: finishEdit() emits
// edited(), which runs _onPort().
void RelayGroup::finishEdits() {
    if (_host->text() != _hostShown)
        _onHost();
    _port->finishEdit();
    if (_certificate->text() != _certificateShown)
        _onCertificate();
}

void RelayGroup::_onHost() {
    if (_host->lineEdit()->isReadOnly() || _host->text() == _hostShown)
        return;
    // Noted before the check, so a rejected host is not judged again when the focus leaves; the
    // next change to the text is.
    _hostShown = _host->text();
    const QString host = _host->text().trimmed();
    // An empty host is accepted and means that none is saved.
    if (!host.isEmpty() && !isHost(host)) {
        showUnder(_hostNote, _host->lineEdit(),
                  QStringLiteral("호스트 이름이나 IP 주소만 적으세요. 예: relay.example.com"),
                  true);
        return;
    }
    showUnder(_hostNote, _host->lineEdit(), {}, false);
    // Starting from _settings keeps the other two members as last accepted, whatever is still
    // being typed in their fields.
    RelayServerSettings next = _settings;
    next.host = host;
    _take(next);
}

void RelayGroup::_onPort() {
    if (_port->lineEdit()->isReadOnly())
        return;
    const NumberField::Read read = _port->read();
    if (!read.problem.isEmpty()) {
        // The rejected text stays for correction, and the saved port is untouched.
        _port->setProblem(read.problem);
        return;
    }
    // Rewrites the text in its plain form, "0443" as "443", and clears an earlier problem.
    _port->setValue(read.value);
    RelayServerSettings next = _settings;
    // The built-in port is not written: the program's own value follows it.
    next.port = *read.value == RelaySettings::builtInPort ? 0 : quint16(*read.value);
    _take(next);
}

void RelayGroup::_onCertificate() {
    if (_certificate->lineEdit()->isReadOnly() || _certificate->text() == _certificateShown)
        return;
    _certificateShown = _certificate->text();
    RelayServerSettings next = _settings;
    next.certificate = _certificate->text().trimmed();
    // The file is read at once: an empty list means that it could not be opened or holds no PEM
    // certificate. An empty field skips this, as it stands for no certificate of one's own.
    if (!next.certificate.isEmpty() &&
        QSslCertificate::fromPath(next.certificatePath(), QSsl::Pem).isEmpty()) {
        showUnder(_certificateNote, _certificate->lineEdit(),
                  QStringLiteral("이 파일에서 PEM 인증서를 읽지 못했습니다. 파일을 확인하세요."),
                  true);
        return;
    }
    showUnder(_certificateNote, _certificate->lineEdit(), {}, false);
    _take(next);
}

void RelayGroup::_chooseCertificate() {
    const QString chosen = _choose(window(), _settings.certificatePath());
    // A cancelled dialog changes nothing.
    if (chosen.isEmpty())
        return;
    _certificate->setText(QDir::toNativeSeparators(chosen));
    // Called directly because setText() does not emit editingFinished; the chosen file thus passes
    // the same check as a typed path.
    _onCertificate();
    _certificate->setFocus();
}

void RelayGroup::_take(const RelayServerSettings &next) {
    _clearButton->setEnabled(!next.certificate.isEmpty());
    // Text can change without changing the settings: a space added after the host is trimmed off,
    // and nobody is notified.
    if (next == _settings)
        return;
    // Stored first, since note() reads _settings, and so that whoever handles edited() finds the
    // new values in place.
    _settings = next;
    _showNote();
    emit edited();
}
