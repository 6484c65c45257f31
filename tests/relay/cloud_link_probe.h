#pragma once

#include "cloud_link.h"

// For tests of stale socket events: a link's current socket, and a drop on demand.
class CloudLinkProbe {
public:
    static QSslSocket *socket(const CloudLink *link) { return link->_socket; }
    static void drop(CloudLink *link) { link->_drop(); }
};
