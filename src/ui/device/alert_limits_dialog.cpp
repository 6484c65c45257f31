#include "device/alert_limits_dialog.h"

#include "settings/number_field.h"
#include "shell/modal_dialog.h"
#include "style/shown_text.h"
#include "style/theme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace AlertLimitsDialog {

namespace {

// One limit's field: how it shows in the limits and how it goes back into them.
struct Limit {
    NumberField *field;
    std::function<std::optional<qint64>(const AlertLimits &)> show;
    std::function<void(AlertLimits &, std::optional<qint64>)> apply;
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
    const auto add = [&](const QString &label, const QString &name, int decimals, qint64 min,
                         qint64 max, bool optional, const QString &unit, auto show, auto apply) {
        NumberField::Rules rules{min, max, decimals, optional, unit};
        auto *field = new NumberField(label, rules, content);
        field->setObjectName(name);
        column->addWidget(field);
        limits.append({field, show, apply});
    };
    add(
        QStringLiteral("낮은 전압 기준 (V)"), QStringLiteral("limitsVoltsBelow"), 0, 1, 500, true,
        QStringLiteral("V"), [](const AlertLimits &l) { return l.voltsBelow; },
        [](AlertLimits &l, std::optional<qint64> v) { l.voltsBelow = v; });
    add(
        QStringLiteral("높은 전압 기준 (V)"), QStringLiteral("limitsVoltsAbove"), 0, 1, 500, true,
        QStringLiteral("V"), [](const AlertLimits &l) { return l.voltsAbove; },
        [](AlertLimits &l, std::optional<qint64> v) { l.voltsAbove = v; });
    add(
        QStringLiteral("전류 상한 (A)"), QStringLiteral("limitsAmpsAbove"), 2, 1, 10000, true,
        QStringLiteral("A"), [](const AlertLimits &l) { return l.centiAmpsAbove; },
        [](AlertLimits &l, std::optional<qint64> v) { l.centiAmpsAbove = v; });
    add(
        QStringLiteral("전력 상한 (W)"), QStringLiteral("limitsWattsAbove"), 0, 1, 100000, true,
        QStringLiteral("W"), [](const AlertLimits &l) { return l.wattsAbove; },
        [](AlertLimits &l, std::optional<qint64> v) { l.wattsAbove = v; });
    add(
        QStringLiteral("기준을 넘은 채 이어져야 하는 시간 (초)"), QStringLiteral("limitsHold"), 0,
        0, AlertLimits::maxHold.count(), false, QStringLiteral("초"),
        [](const AlertLimits &l) { return std::optional<qint64>(l.hold.count()); },
        [](AlertLimits &l, std::optional<qint64> v) {
            l.hold = std::chrono::seconds(v.value_or(0));
        });

    // Following the defaults, the fields show them and cannot be edited.
    const auto showFollow = [limits, follow, defaults, own] {
        const AlertLimits shown = follow->isChecked() ? defaults : own.value_or(defaults);
        for (const Limit &limit : limits) {
            limit.field->setValue(limit.show(shown));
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
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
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
            limit.apply(chosen, read.value);
        }
        answer->own = chosen;
        dialog->finish(QVariant(true));
    });
    const std::optional<QVariant> value = co_await dialog->run();
    if (!value)
        co_return std::nullopt;
    co_return *answer;
}

} // namespace AlertLimitsDialog
