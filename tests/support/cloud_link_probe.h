#pragma once

#include "relay/cloud_link.h"

// What tests read of a relay link: its socket and connection state, its correlation ids,
// and a drop on demand.
class CloudLinkProbe {
public:
    static QSslSocket *socket(const CloudLink *link) { return link->_socket; }
    static void drop(CloudLink *link) { link->_drop(); }
    static bool connected(const CloudLink *link) { return link->_connected; }
    static bool hasSocket(const CloudLink *link) { return link->_socket != nullptr; }
    static bool opening(const CloudLink *link) { return link->_opening.has_value(); }
    static qint64 seq(const CloudLink *link) { return link->_seq; }
    static QString idPrefix(const CloudLink *link) { return link->_idPrefix; }
    static qsizetype pendingCount(const CloudLink *link) {
        return qsizetype(link->_pending.size());
    }
};
