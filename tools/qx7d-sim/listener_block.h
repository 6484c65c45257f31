#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <memory>
#include <vector>

// Opens `count` listening servers on consecutive ports of one address.
class ListenerBlock {
public:
    // From firstPort on, or, when firstPort is 0, on any block of free ports. An
    // empty result, with *error set, when the ports cannot all be had.
    static std::vector<std::unique_ptr<QTcpServer>>
    open(const QHostAddress &address, quint16 firstPort, int count, QString *error);

private:
    static std::vector<std::unique_ptr<QTcpServer>>
    _openFrom(const QHostAddress &address, quint16 firstPort, int count, QString *error);
};
