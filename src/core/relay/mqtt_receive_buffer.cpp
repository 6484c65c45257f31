#include "relay/mqtt_receive_buffer.h"

#include "relay/mqtt_packet.h"

void MqttReceiveBuffer::append(QByteArrayView chunk) {
    if (_corrupt)
        return;
    const qsizetype dropped = std::min<qsizetype>(_skip, chunk.size());
    _skip -= dropped;
    _data.append(chunk.sliced(dropped));
}

std::optional<MqttReceiveBuffer::Packet> MqttReceiveBuffer::next() {
    while (!_corrupt) {
        const qsizetype held = size();
        if (held < 2)
            break;
        // Remaining length: seven bits per byte, least significant first.
        qsizetype n = 0;
        qsizetype lengthBytes = 0;
        bool complete = false;
        while (lengthBytes < 4 && 1 + lengthBytes < held) {
            const quint8 b = quint8(_data.at(_pos + 1 + lengthBytes));
            n |= qsizetype(b & 0x7F) << (7 * lengthBytes);
            ++lengthBytes;
            if (!(b & 0x80)) {
                complete = true;
                break;
            }
        }
        if (!complete) {
            if (lengthBytes == 4) {
                _corrupt = true;
                _data.clear();
                _pos = 0;
                return std::nullopt;
            }
            break; // the rest of the length field has not arrived
        }
        const qsizetype header = 1 + lengthBytes;
        if (n > MqttPacket::maxBody) {
            const qsizetype present = std::min(n, held - header);
            _pos += header + present;
            _skip = n - present;
            continue;
        }
        if (held < header + n)
            break;
        Packet packet{quint8(_data.at(_pos)) >> 4, _data.mid(_pos + header, n)};
        _pos += header + n;
        return packet;
    }
    _compact();
    return std::nullopt;
}

void MqttReceiveBuffer::clear() {
    _data.clear();
    _pos = 0;
    _skip = 0;
    _corrupt = false;
}

void MqttReceiveBuffer::_compact() {
    if (_pos == 0)
        return;
    _data.remove(0, _pos);
    _pos = 0;
}
