#include "device/alert_limits_dialog.h"

#include "settings_screen/limit_fields.h"
#include "settings_screen/number_field.h"
#include "shell/modal_dialog.h"
#include "style/shown_text.h"
#include "style/theme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace AlertLimitsDialog {

namespace {

// One limit's field and how it reads and writes its member of the limits.
struct Limit {
    NumberField *field;
    const LimitFields::Field *rules;
};

} // namespace

QCoro::Task<std::optional<Answer>> ask(QWidget *over, QString title, AlertLimits defaults,
                                       std::optional<AlertLimits> own) {
    auto *dialog = new ModalDialog(over, QStringLiteral("경고 기준"));
    dialog->setText(shownText(title) +
                    QStringLiteral("의 경고 기준입니다. 비워 둔 기준은 보지 않습니다. 읽은 값이 "
                                   "정한 시간 동안 기준을 넘어야 경고합니다."));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *follow = new QCheckBox(QStringLiteral("설정의 기본 기준 따르기"), content);
    follow->setObjectName(QStringLiteral("limitsFollowDefaults"));
    follow->setChecked(!own);
    Theme::tint(follow, Theme::roles().onSurface);
    column->addWidget(follow);

    QList<Limit> limits;
    for (const LimitFields::Field &rules : LimitFields::all()) {
        auto *field = new NumberField(rules.label, rules.rules, content);
        field->setObjectName(QStringLiteral("limits") + rules.name);
        column->addWidget(field);
        limits.append({field, &rules});
    }

    // Following the defaults, the fields show them and cannot be edited.
    const auto showFollow = [limits, follow, defaults, own] {
        const AlertLimits shown = follow->isChecked() ? defaults : own.value_or(defaults);
        for (const Limit &limit : limits) {
            limit.field->setValue(limit.rules->show(shown));
            limit.field->setEnabled(!follow->isChecked());
        }
    };
    showFollow();
    QObject::connect(follow, &QCheckBox::toggled, dialog, showFollow);

    dialog->setContent(content);
    dialog->setInitialFocus(follow);
    QPushButton *cancel = dialog->addAction(QStringLiteral("취소"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { dialog->finish(std::nullopt); });
    QPushButton *save = dialog->addAction(QStringLiteral("저장"), true);
    const auto answer = std::make_shared<Answer>();
    const auto saveLimits = [=] {
        if (follow->isChecked()) {
            answer->own.reset();
            dialog->finish(QVariant(true));
            return;
        }
        AlertLimits chosen = defaults;
        for (const Limit &limit : limits) {
            limit.field->finishEdit();
            const NumberField::Read read = limit.field->read();
            if (!read.problem.isEmpty()) {
                limit.field->setProblem(read.problem);
                limit.field->lineEdit()->setFocus();
                return;
            }
            limit.rules->apply(chosen, read.value);
        }
        if (const QString problem = LimitFields::problem(chosen); !problem.isEmpty()) {
            limits.first().field->setProblem(problem);
            limits.first().field->lineEdit()->setFocus();
            return;
        }
        answer->own = chosen;
        dialog->finish(QVariant(true));
    };
    QObject::connect(save, &QPushButton::clicked, dialog, saveLimits);
    // Enter in a field saves, as in the dialog's other fields.
    for (const Limit &limit : limits)
        QObject::connect(limit.field, &NumberField::submitted, dialog, saveLimits);
    const std::optional<QVariant> value = co_await dialog->run();
    if (!value)
        co_return std::nullopt;
    co_return *answer;
}

} // namespace AlertLimitsDialog
