#include "operation_log_alert.h"

#include <utility>

OperationLogAlert *OperationLogAlert::instance() {
    static OperationLogAlert alert;
    return &alert;
}

bool OperationLogAlert::noted(bool written) {
    OperationLogAlert *alert = instance();
    const bool wasFailing = std::exchange(alert->_failing, !written);
    if (!written && !wasFailing)
        emit alert->failed();
    return written;
}

void OperationLogAlert::resetForTest() {
    instance()->_failing = false;
}
