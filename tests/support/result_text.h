#pragma once

#include "base/result.h"

#include <QString>

// What a test compares a result by: empty when done, the reason when not (never empty,
// so that a failure without a reason does not pass for done).
template <typename T> QString failureText(const Result<T> &result) {
    if (result)
        return {};
    return QStringLiteral("failed: ") + result.why();
}
