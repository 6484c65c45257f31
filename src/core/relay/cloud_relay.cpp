#include "relay/cloud_relay.h"

CloudRelay::CloudRelay(CloudLink::Limits limits) : _limits(limits) {}

CloudRelay::~CloudRelay() {
    // Each link fails what still waits on it as it goes.
    qDeleteAll(std::exchange(_links, {}));
}

CloudLink *CloudRelay::link(const QString &cloudId) {
    CloudLink *&link = _links[cloudId];
    if (!link)
        link = new CloudLink(cloudId, _limits);
    return link;
}

void CloudRelay::setLimits(const CloudLink::Limits &limits) {
    _limits = limits;
    for (CloudLink *link : std::as_const(_links))
        link->setLimits(limits);
}

QCoro::Task<CloudAnswer> CloudRelay::ask(QString cloudId, QString command) {
    // The link's request guards itself; nothing of this object is touched after it.
    return link(cloudId)->ask(std::move(command));
}
