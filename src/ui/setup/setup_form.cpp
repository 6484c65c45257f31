#include "setup/setup_form.h"

#include "setup/network_picker.h"
#include "style/theme.h"
#include "widgets/buttons.h"
#include "widgets/password_field.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString kHeading = QStringLiteral("QX7D이 연결할 공유기 (2.4GHz만 됩니다)");

} // namespace

SetupForm::SetupForm(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // The refresh button stands beside the heading, so that the list below is as wide
    // as the fields and the button under it.
    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    _heading = new QLabel(kHeading, this);
    _heading->setObjectName(QStringLiteral("formHeading"));
    _heading->setTextFormat(Qt::PlainText);
    _heading->setWordWrap(true);
    _heading->setFont(Theme::font(16, QFont::Medium));
    headingRow->addWidget(_heading, 1);
    _refresh = Buttons::icon(Icons::Name::Refresh, QStringLiteral("다시 찾기"), this, true);
    _refresh->setObjectName(QStringLiteral("refresh"));
    headingRow->addWidget(_refresh, 0, Qt::AlignVCenter);
    layout->addLayout(headingRow);

    _picker = new NetworkPicker(this);
    _picker->setObjectName(QStringLiteral("networks"));
    _picker->setAccessibleName(kHeading);
    _heading->setBuddy(_picker);
    layout->addWidget(_picker);
    // Tab meets the list first, as a person reads the form.
    setTabOrder(_picker, _refresh);

    _name = new TextField(QStringLiteral("공유기 이름"), QString(), this);
    _name->setObjectName(QStringLiteral("networkName"));
    layout->addWidget(_name);

    _password = new PasswordField(QStringLiteral("비밀번호"), this);
    _password->setObjectName(QStringLiteral("password"));
    layout->addWidget(_password);

    _save = Buttons::filled(QStringLiteral("저장하고 연결"), std::nullopt, this);
    _save->setObjectName(QStringLiteral("save"));
    layout->addSpacing(8);
    layout->addWidget(_save);

    connect(_picker, &NetworkPicker::chosen, this, &SetupForm::chosen);
    connect(_refresh, &QToolButton::clicked, this, &SetupForm::rescanRequested);
    connect(_save, &QPushButton::clicked, this, &SetupForm::saveRequested);
    connect(_password, &TextField::submitted, this, &SetupForm::saveRequested);
}

void SetupForm::draw(const SetupState &state, const QString &manualValue) {
    _picker->setNetworks(state.networks, manualValue, QStringLiteral("직접 입력…"));
    _picker->setValue(state.selected.value_or(QString()));
    _picker->setEnabled(!state.busy);
    _refresh->setEnabled(!state.busy);
    _name->setVisible(state.selected == manualValue);
    _save->setEnabled(!state.busy);
    _save->setText(state.busy ? QStringLiteral("잠시만요…") : QStringLiteral("저장하고 연결"));
    // The fields stay editable while busy: only what starts an operation waits.
}
