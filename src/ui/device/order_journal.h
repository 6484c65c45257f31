#pragma once

#include "operation_log.h"
#include "saved_device.h"

#include <QList>
#include <optional>

// Writes the device screen's orders to the operations log: each order once its answer
// (or the lack of one) shows the path it took, and its outcome once the screen has
// judged it: confirmed by a status, or given up at its time limit ("no answer" when the
// order itself went unanswered). An order superseded by a later press of the same kind
// (channels pressed twice before a status) shares the later one's outcome. The
// screen's journal outlives the screen while an order is on its way.
class OrderJournal {
public:
    explicit OrderJournal(SavedDevicePtr device, OperationLog log = OperationLog());

    // An order leaves now; the number to name it by in answered().
    int sent(OperationOrder::Kind kind, qint64 maskBefore = -1, qint64 maskAfter = -1);
    // The order's own answer came back, or none did, by the given path.
    void answered(int token, bool answer, bool relay);
    // The pending power (or channel) orders ended: confirmed by status, or given up
    // when there is none.
    void settled(bool power, const std::optional<DeviceStatus> &confirmedBy);

private:
    struct Open {
        int token = 0;
        bool power = false;
        OperationOrder order;
        bool answerCame = false; // answered() has run
        bool noAnswer = false;
        std::optional<QString> id; // written
        std::optional<OperationOutcome> outcome;
    };
    void _flush();

    SavedDevicePtr _device;
    OperationLog _log;
    QList<Open> _open;
    int _next = 0;
};
