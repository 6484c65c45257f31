#include "orders/order_service.h"

#include "base/clock.h"
#include "link/bridge_address.h"
#include "oplog/log_writer.h"
#include "registry/saved_device.h"

OrderTarget OrderTarget::of(const SavedDevicePtr &device, QList<SavedDevicePtr> registry) {
    return OrderTarget{device->title(), device->ip, device->name,
                       device->link(),  device,     std::move(registry)};
}

OrderTarget OrderTarget::at(const QString &address) {
    const BridgeAddress read = BridgeAddress::read(address);
    const QString written = read.isAddress() ? read.text() : address;
    return OrderTarget{QStringLiteral("QX7D"), written, QString(), Qx7d(written), nullptr, {}};
}

OrderService::OrderService(std::shared_ptr<LogWriter> log)
    : OrderService(std::move(log), Settings()) {}

OrderService::OrderService(std::shared_ptr<LogWriter> log, Settings settings, OperatorIdentity who)
    : _log(std::move(log)), _settings(settings), _who(std::move(who)) {}

std::shared_ptr<PlacedOrder> OrderService::place(const OrderTarget &target, const Order &order,
                                                 OperationOrder::Source sender) {
    return place(target, order, sender, OrderRules::of(sender, order.kind));
}

std::shared_ptr<PlacedOrder> OrderService::place(const OrderTarget &target, const Order &order,
                                                 OperationOrder::Source sender,
                                                 const OrderRules &rules) {
    OperationOrder record;
    record.id = OperationLog::newId();
    record.time = Clock::wallNow();
    record.title = target.title;
    record.address = target.address;
    record.name = target.name;
    record.kind = order.kind;
    if (!order.isPower()) {
        record.maskBefore = order.maskBefore;
        record.maskAfter = order.mask;
    }
    record.source = sender;
    record.user = _who.user;
    record.host = _who.host;
    std::shared_ptr<PlacedOrder> placed(
        new PlacedOrder(order, rules, std::move(record), target.link, _log));
    placed->_device = target.device;
    placed->_registry = target.registry;
    placed->_start(_settings.recordFirst, _settings.recordBound);
    return placed;
}
