/*
 * Edits one number as text and hands it out as a scaled integer. setValue() writes the text and
 * remembers it in _shown; _finish() compares against that to tell a real edit from a mere change
 * of focus. read() parses and checks without touching the widgets, so the owner decides whether to
 * show the problem it returns.
 */
#include "settings_screen/number_field.h"

#include "style/theme.h"
#include "widgets/text_field.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

qint64 power10(int decimals) {
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return scale;
}

} // namespace

NumberField::NumberField(const QString &label, Rules rules, QWidget *parent)
    : QWidget(parent), _rules(std::move(rules)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The limits are written as the field writes values: 1 to 10000 with two decimals gives
    // "0.01–100.00".
    _hint = QStringLiteral("%1–%2").arg(text(_rules.min, _rules.decimals),
                                        text(_rules.max, _rules.decimals));
    if (_rules.optional)
        _hint += QStringLiteral(", 비우면 보지 않음");
    _field = new TextField(label, _hint, this);
    _field->lineEdit()->setMaxLength(16);
    _field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _field->lineEdit()->setAccessibleDescription(_hint);
    setFocusProxy(_field);
    layout->addWidget(_field);
    _problem = new QLabel(this);
    _problem->setWordWrap(true);
    _problem->setTextFormat(Qt::PlainText);
    _problem->setFont(Theme::font(12));
    Theme::tint(_problem, Theme::roles().error);
    _problem->hide();
    layout->addWidget(_problem);
    connect(_field->lineEdit(), &QLineEdit::editingFinished, this, &NumberField::_finish);
    connect(_field, &TextField::submitted, this, &NumberField::submitted);
}

QLineEdit *NumberField::lineEdit() const {
    return _field->lineEdit();
}

void NumberField::setValue(std::optional<qint64> scaled) {
    // Remembering the text here keeps a value set by the program from being reported as an edit.
    _shown = scaled ? text(*scaled, _rules.decimals) : QString();
    _field->setText(_shown);
    setProblem({});
}

NumberField::Read NumberField::read() const {
    QString typed = _field->text().trimmed();
    // A unit typed alone leaves nothing and counts as an empty field.
    if (!_rules.unit.isEmpty() && typed.endsWith(_rules.unit, Qt::CaseInsensitive))
        typed = typed.chopped(_rules.unit.size()).trimmed();
    if (typed.isEmpty()) {
        if (_rules.optional)
            return {};
        return {std::nullopt, QStringLiteral("값을 적으세요.")};
    }
    const QString range =
        QStringLiteral("%1에서 %2 사이로 적으세요.")
            .arg(text(_rules.min, _rules.decimals), text(_rules.max, _rules.decimals));
    // A decimal point needs digits on both sides, so "5." and ".5" do not match. The minus sign is
    // let through to get the range message instead of "not a number".
    static const QRegularExpression number(QStringLiteral("^(-?)([0-9]+)(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch match = number.match(typed);
    if (!match.hasMatch())
        return {std::nullopt, QStringLiteral("숫자로 적으세요.")};
    const QString fraction = match.captured(3);
    // Surplus decimals are refused, not rounded away, even when they are zeros.
    if (fraction.size() > _rules.decimals) {
        if (_rules.decimals == 0)
            return {std::nullopt, QStringLiteral("소수점 없이 정수로 적으세요.")};
        return {std::nullopt,
                QStringLiteral("소수점 아래 %1자리까지 적을 수 있습니다.").arg(_rules.decimals)};
    }
    const QString whole = match.captured(2);
    // Twelve digits at most keep the multiplication below within 64 bits for small counts of
    // decimals.
    if (!match.captured(1).isEmpty() || whole.size() > 12)
        return {std::nullopt, range};
    const qint64 scale = power10(_rules.decimals);
    // The fraction is filled up on the right to the full count: "2.5" with two decimals is 2 * 100
    // + 50 = 250. Unfilled, the 5 would count as hundredths.
    const qint64 scaled =
        whole.toLongLong() * scale + fraction.leftJustified(_rules.decimals, u'0').toLongLong();
    if (scaled < _rules.min || scaled > _rules.max)
        return {std::nullopt, range};
    return {scaled, {}};
}

void NumberField::setProblem(const QString &problem) {
    _problem->setText(problem);
    _problem->setVisible(!problem.isEmpty());
    // With the problem gone, a screen reader gets the range again.
    _field->lineEdit()->setAccessibleDescription(problem.isEmpty() ? _hint : problem);
}

QString NumberField::problem() const {
    return _problem->text();
}

QString NumberField::text(qint64 scaled, int decimals) {
    if (decimals == 0)
        return QString::number(scaled);
    const qint64 scale = power10(decimals);
    // The remainder is filled up on the left: 2505 with two decimals is 25 and 5, shown as
    // "25.05", not "25.5".
    return QString::number(scaled / scale) + u'.' +
           QString::number(scaled % scale).rightJustified(decimals, u'0');
}

void NumberField::_finish() {
    if (_field->text() == _shown)
        return;
    // Updated before the signal, so a second editingFinished for the same text, as when the focus
    // leaves after Enter, stays silent.
    _shown = _field->text();
    emit edited();
}
