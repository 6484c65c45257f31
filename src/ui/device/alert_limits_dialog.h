#pragma once

#include "options/alert_limits.h"

#include <QCoroTask>
#include <optional>

class QWidget;

// "경고 기준" of one bridge: whether it follows the defaults of "설정", and if not, its own
// limits (a field left empty is not watched) and hold time.
namespace AlertLimitsDialog {

struct Answer {
    // None: the bridge follows the defaults.
    std::optional<AlertLimits> own;
};

// None when cancelled.
QCoro::Task<std::optional<Answer>> ask(QWidget *over, QString title, AlertLimits defaults,
                                       std::optional<AlertLimits> own);

} // namespace AlertLimitsDialog
