#include "oplog/operation.h"

#include "base/clock.h"

#include <cmath>

bool OperationOrder::hasChannelNames() const {
    for (const QString &name : channelNames) {
        if (!name.trimmed().isEmpty())
            return true;
    }
    return false;
}

OperationOutcome OperationOutcome::confirmed(const DeviceStatus &status) {
    OperationOutcome o;
    o.time = Clock::wallNow();
    o.kind = Kind::Confirmed;
    o.volts = status.volts;
    o.centiAmps = status.centiAmps;
    return o;
}

OperationOutcome OperationOutcome::givenUp() {
    OperationOutcome o;
    o.time = Clock::wallNow();
    o.kind = Kind::GivenUp;
    return o;
}

OperationOutcome OperationOutcome::noAnswer() {
    OperationOutcome o;
    o.time = Clock::wallNow();
    o.kind = Kind::NoAnswer;
    return o;
}

OperationOutcome OperationOutcome::refused(Refusal why, qint64 channels) {
    OperationOutcome o;
    o.time = Clock::wallNow();
    o.kind = Kind::Refused;
    o.why = why;
    o.channels = channels;
    return o;
}

void Operation::take(OperationOutcome taken) {
    if (taken.relay)
        order.relay = *taken.relay;
    outcome = std::move(taken);
}

std::optional<qint64> Operation::watts() const {
    if (!outcome || !outcome->volts || !outcome->centiAmps)
        return std::nullopt;
    return qint64(std::llround(double(*outcome->volts) * double(*outcome->centiAmps) / 100.0));
}
