#include "orders/order.h"

Order Order::power(bool on) {
    return Order{on ? OperationOrder::Kind::PowerOn : OperationOrder::Kind::PowerOff};
}

Order Order::channels(qint64 mask, qint64 maskBefore) {
    return Order{OperationOrder::Kind::Channels, mask, maskBefore};
}
