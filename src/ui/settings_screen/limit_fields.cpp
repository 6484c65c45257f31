/*
 * Describes the alert-limit fields as a table, so that a form can build, fill and read them in one
 * loop, and adds the check that needs two limits at once. The functions in a row have no state and
 * work on the limits passed in.
 */
#include "settings_screen/limit_fields.h"

namespace LimitFields {

const QList<Field> &all() {
    // Built at the first call and kept, so the returned reference stays valid. Ranges are scaled
    // like the values: the current's 1 to 10000 with two decimals means 0.01 to 100.00 A.
    static const QList<Field> fields{
        {QStringLiteral("낮은 전압 기준 (V)"),
         QStringLiteral("VoltsBelow"),
         {1, 500, 0, true, QStringLiteral("V")},
         [](const AlertLimits &l) { return l.voltsBelow; },
         [](AlertLimits &l, std::optional<qint64> v) { l.voltsBelow = v; }},
        {QStringLiteral("높은 전압 기준 (V)"),
         QStringLiteral("VoltsAbove"),
         {1, 500, 0, true, QStringLiteral("V")},
         [](const AlertLimits &l) { return l.voltsAbove; },
         [](AlertLimits &l, std::optional<qint64> v) { l.voltsAbove = v; }},
        {QStringLiteral("전류 상한 (A)"),
         QStringLiteral("AmpsAbove"),
         {1, 10000, 2, true, QStringLiteral("A")},
         [](const AlertLimits &l) { return l.centiAmpsAbove; },
         [](AlertLimits &l, std::optional<qint64> v) { l.centiAmpsAbove = v; }},
        {QStringLiteral("전력 상한 (W)"),
         QStringLiteral("WattsAbove"),
         {1, 100000, 0, true, QStringLiteral("W")},
         [](const AlertLimits &l) { return l.wattsAbove; },
         [](AlertLimits &l, std::optional<qint64> v) { l.wattsAbove = v; }},
        {QStringLiteral("기준을 넘은 채 이어져야 하는 시간 (초)"),
         QStringLiteral("Hold"),
         {0, AlertLimits::maxHold.count(), 0, false, QStringLiteral("초")},
         [](const AlertLimits &l) { return std::optional<qint64>(l.hold.count()); },
         [](AlertLimits &l, std::optional<qint64> v) {
             // The hold time is a plain number, not an optional one, so none is stored as 0.
             l.hold = std::chrono::seconds(v.value_or(0));
         }},
    };
    return fields;
}

QString problem(const AlertLimits &limits) {
    // A limit left unset conflicts with nothing. Equal limits are refused too: 200 and 200 fail,
    // 190 and 240 pass.
    if (limits.voltsBelow && limits.voltsAbove && *limits.voltsBelow >= *limits.voltsAbove)
        return QStringLiteral("낮은 전압 기준은 높은 전압 기준보다 낮아야 합니다.");
    return {};
}

} // namespace LimitFields
