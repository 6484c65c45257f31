// libFuzzer harness for the relay's receive side: the stream cutter and the readers
// of CONNACK and PUBLISH bodies. The first input byte chooses how the rest is split
// into chunks, as a socket would deliver it.

#include "relay/mqtt_packet.h"
#include "relay/mqtt_receive_buffer.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    MqttReceiveBuffer buffer;
    qsizetype consumed = 0;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(chunk)) {
        buffer.append(
            QByteArrayView(stream).sliced(at, std::min<qsizetype>(chunk, stream.size() - at)));
        while (const auto packet = buffer.next()) {
            if (packet->body.size() > MqttPacket::maxBody)
                abort();
            consumed += packet->body.size();
            if (packet->type == MqttPacket::publish) {
                const auto answer = MqttPacket::readPublish(packet->body);
                if (answer && answer->id.contains(u'|'))
                    abort();
            } else if (packet->type == MqttPacket::connack) {
                (void)MqttPacket::connackAccepted(packet->body);
            }
        }
        if (buffer.size() > MqttReceiveBuffer::maxHeld)
            abort();
    }
    if (consumed > stream.size())
        abort();

    // The readers on their own, on arbitrary bodies.
    (void)MqttPacket::readPublish(stream);
    (void)MqttPacket::connackAccepted(stream);
    return 0;
}
