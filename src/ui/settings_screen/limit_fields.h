#pragma once

#include "options/alert_limits.h"
#include "settings_screen/number_field.h"

#include <QList>
#include <QString>
#include <optional>

// The fields that edit alert limits, the same on the settings screen (the defaults) and
// in a bridge's own "경고 기준": each one's label, name, rules, and how it reads and
// writes its member of the limits.
namespace LimitFields {

struct Field {
    QString label;
    QString name; // after the screen's own prefix: "VoltsBelow"
    NumberField::Rules rules;
    std::optional<qint64> (*show)(const AlertLimits &);
    void (*apply)(AlertLimits &, std::optional<qint64>);
};

const QList<Field> &all();

// Why these limits cannot stand together, as the field under the low voltage says it;
// empty when they can.
QString problem(const AlertLimits &limits);

} // namespace LimitFields
