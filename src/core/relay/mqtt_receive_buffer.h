#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Cuts the byte stream from the relay into packets.
//
// Lengths are read as MQTT's variable-length integer (up to four bytes). Packets
// whose body is longer than MqttPacket::maxBody are consumed and discarded as their
// bytes arrive, without being held, so after every next() that returns none the
// buffer holds at most one incomplete packet of at most maxHeld bytes. A length
// field longer than four bytes cannot be framed at all: the buffer then reports
// itself corrupt and takes nothing more until clear().
class MqttReceiveBuffer {
public:
    struct Packet {
        int type = 0; // high four bits of the type byte
        QByteArray body;
    };

    static constexpr qsizetype maxHeld = 5 + 16383;

    void append(QByteArrayView chunk);
    // The next complete packet, or none when more bytes are needed.
    std::optional<Packet> next();

    bool corrupt() const { return _corrupt; }
    qsizetype size() const { return _data.size() - _pos; }
    void clear();

private:
    void _compact();

    QByteArray _data;
    qsizetype _pos = 0;  // start of the first packet not yet cut
    qsizetype _skip = 0; // bytes still to discard of an oversized packet
    bool _corrupt = false;
};
