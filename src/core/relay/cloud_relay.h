#pragma once

#include "relay/cloud_link.h"
#include "relay/relay_path.h"

#include <QHash>
#include <memory>

// The relay as the programs reach it: one CloudLink per cloud identity, made on first
// use and kept for as long as this object, with the time limits it was given.
class CloudRelay final : public RelayPath {
public:
    explicit CloudRelay(CloudLink::Limits limits = {});
    ~CloudRelay() override;
    CloudRelay(const CloudRelay &) = delete;
    CloudRelay &operator=(const CloudRelay &) = delete;

    QCoro::Task<CloudAnswer> ask(QString cloudId, QString command) override;

    // The link of a cloud identity, made on first use; never removed before this object.
    CloudLink *link(const QString &cloudId);
    const CloudLink::Limits &limits() const { return _limits; }
    // For every link, made or to come, from its next request or connection on.
    void setLimits(const CloudLink::Limits &limits);

private:
    CloudLink::Limits _limits;
    QHash<QString, CloudLink *> _links;
};
