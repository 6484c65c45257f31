#include "listener_block.h"

#include "sim_listen_address.h"

#include <QRandomGenerator>

namespace {

constexpr int maxAttempts = 200;

} // namespace

std::vector<std::unique_ptr<QTcpServer>>
ListenerBlock::open(const QHostAddress &address, quint16 firstPort, int count, QString *error) {
    if (firstPort != 0) {
        return _openFrom(address, firstPort, count, error);
    }
    if (count > 1) {
        // A block is searched below the usual ephemeral range (32768 and up): after
        // a busy run thousands of client ports there linger in TIME_WAIT and leave
        // no long run of free ports.
        for (int attempt = 0; attempt < maxAttempts; ++attempt) {
            const int highest = 32767 - count + 1;
            if (highest < 20000)
                break;
            const auto port =
                static_cast<quint16>(QRandomGenerator::global()->bounded(20000, highest + 1));
            QString ignored;
            auto block = _openFrom(address, port, count, &ignored);
            if (!block.empty()) {
                return block;
            }
        }
    }
    // Let the system pick a free first port, then try to take the ports after it;
    // when one of them is taken, give everything back and start elsewhere.
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        auto first = std::make_unique<QTcpServer>();
        if (!first->listen(address, 0)) {
            *error =
                SimListenAddress::text(address, 0) + QStringLiteral(": ") + first->errorString();
            return {};
        }
        const int port = first->serverPort();
        if (port + count - 1 > 65535) {
            continue;
        }
        first->close();
        QString ignored;
        auto block = _openFrom(address, static_cast<quint16>(port), count, &ignored);
        if (!block.empty()) {
            return block;
        }
    }
    *error = QStringLiteral("no block of %1 free consecutive ports on %2")
                 .arg(count)
                 .arg(address.toString());
    return {};
}

std::vector<std::unique_ptr<QTcpServer>> ListenerBlock::_openFrom(const QHostAddress &address,
                                                                  quint16 firstPort, int count,
                                                                  QString *error) {
    std::vector<std::unique_ptr<QTcpServer>> block;
    for (int i = 0; i < count; ++i) {
        const auto port = static_cast<quint16>(firstPort + i);
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(address, port)) {
            *error = SimListenAddress::text(address, port) + QStringLiteral(": ") +
                     server->errorString();
            return {};
        }
        block.push_back(std::move(server));
    }
    return block;
}
