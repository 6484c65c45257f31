// The relay's wire format: building packets, reading them, and cutting the stream.

#include "relay/mqtt_packet.h"
#include "relay/mqtt_receive_buffer.h"

#include <QTest>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces only group the bytes
// for the reader. A mistyped letter would vanish the same way and shift the digits after it.
QByteArray hex(const char *spaced) {
    return QByteArray::fromHex(QByteArray(spaced));
}

// A packet as "type:body in hex", for comparing lists of cut packets.
QString describe(const MqttReceiveBuffer::Packet &packet) {
    // The type prints in decimal and is the high half of the first byte, so a packet starting with
    // d0 shows as "13:" followed by nothing when its body is empty.
    return QString::number(packet.type) + u':' + QString::fromLatin1(packet.body.toHex());
}

// The letters cycle through a to z, so a lost, doubled or misplaced byte in a long body changes
// the content and not just the length.
QByteArray filler(qsizetype n) {
    QByteArray out(n, 'x');
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char('a' + i % 26);
    return out;
}

} // namespace

// Qt Test runs a slot such as frame() once per row of its frame_data(). QFETCH needs the exact
// type given to addColumn, which is why type bytes are kept as int and cast at the call. The slot
// named connect hides QObject::connect inside this class. Expected packets are mostly spelled out
// as bytes, so a mistake shared by building and reading still shows.
class TestMqttPacket : public QObject {
    Q_OBJECT
private slots:
    // A string field is a two-byte length, high byte first, followed by the UTF-8 text.
    void string_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("empty") << QString() << hex("00 00");
        QTest::newRow("MQTT") << QStringLiteral("MQTT") << hex("00 04 4d 51 54 54");
        // One character but three UTF-8 bytes: a length taken from the QString would be 1 and the
        // relay would lose its place in the packet.
        QTest::newRow("utf-8 counts bytes") << QStringLiteral("한") << hex("00 03 ed 95 9c");
        // 256 is 0x0100, the first length that needs the high byte, so swapped length bytes show
        // up here.
        QTest::newRow("256 bytes") << QString(256, u'a') << hex("01 00") + QByteArray(256, 'a');
    }
    void string() {
        QFETCH(QString, text);
        QFETCH(QByteArray, field);
        QCOMPARE(MqttPacket::string(text), field);
    }

    // Each length byte carries seven bits, lowest group first, and its top bit says that another
    // byte follows. 200 is 72 + 1 * 128, so it becomes 0x48 with the top bit set, c8, and then 01.
    // The rows sit on the edges: 127 is the last value in one byte, 16383 (127 + 127 * 128) the
    // last in two.
    void remainingLength_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0") << 0 << hex("00");
        QTest::newRow("127") << 127 << hex("7f");
        QTest::newRow("128") << 128 << hex("80 01");
        QTest::newRow("200") << 200 << hex("c8 01");
        QTest::newRow("16383") << 16383 << hex("ff 7f");
    }
    void remainingLength() {
        QFETCH(int, n);
        QFETCH(QByteArray, bytes);
        QCOMPARE(MqttPacket::remainingLength(n), bytes);
    }

    void frame_data() {
        QTest::addColumn<int>("typeByte");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("pingreq") << 0xC0 << QByteArray() << hex("c0 00");
        QTest::newRow("127-byte body") << 0x30 << filler(127) << hex("30 7f");
        QTest::newRow("128-byte body") << 0x30 << filler(128) << hex("30 80 01");
        QTest::newRow("16383-byte body") << 0x30 << filler(16383) << hex("30 ff 7f");
        // The low half of the first byte holds flags, and MQTT demands the value 2 there for
        // SUBSCRIBE. frame() must therefore pass the byte through whole.
        QTest::newRow("subscribe flags") << 0x82 << hex("00") << hex("82 01");
    }
    void frame() {
        QFETCH(int, typeByte);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, header);
        const auto packet = MqttPacket::frame(quint8(typeByte), body);
        // An empty optional ends the test here, before the dereference below.
        QVERIFY(packet);
        QCOMPARE(*packet, header + body);
    }

    // 16384 is 128 * 128 and would need a third length byte. frame() gives an empty optional
    // instead of a packet with a wrong length; the receive buffer, in contrast, does read longer
    // length fields.
    void frameRefusesBodiesTheLengthCannotCarry() {
        QVERIFY(!MqttPacket::frame(0x30, filler(16384)));
    }

    // The fixed 14 bytes are the "MQTT" field (6), level, flags and keep-alive (4) and the two
    // length prefixes (4). "app-1f" and "box-k1" add 6 each, giving 26, or 1a. Flags 82 announce a
    // user name and a clean session; 00 3c is a keep-alive of 60 seconds.
    void connect_data() {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QByteArray>("packet");
        // 14 + k + m body bytes.
        QTest::newRow("short") << QStringLiteral("app-1f") << QStringLiteral("box-k1")
                               << hex("10 1a 00 04 4d 51 54 54 04 82 00 3c"
                                      " 00 06 61 70 70 2d 31 66"
                                      " 00 06 62 6f 78 2d 6b 31");
        // "app-" with eight hex digits is 12 bytes, so the body is 14 + 12 + 2 = 28, or 1c.
        QTest::newRow("longest id") << QStringLiteral("app-ffffffff") << QStringLiteral("q-")
                                    << hex("10 1c 00 04 4d 51 54 54 04 82 00 3c"
                                           " 00 0c 61 70 70 2d 66 66 66 66 66 66 66 66"
                                           " 00 02 71 2d");
    }
    void connect() {
        QFETCH(QString, clientId);
        QFETCH(QString, userName);
        QFETCH(QByteArray, packet);
        // The result is dereferenced unchecked, which holds because these bodies are far below the
        // 16384 bytes that frame() refuses.
        QCOMPARE(*MqttPacket::frame(MqttPacket::connectType,
                                    MqttPacket::connectBody(clientId, userName)),
                 packet);
    }

    // The length 11 is 17 bytes: identifier 2, topic length 2, topic 12, QoS 1.
    void subscribe() {
        // "qx7d/b-k/rsp", packet identifier 1, QoS 0.
        QCOMPARE(*MqttPacket::frame(MqttPacket::subscribeType,
                                    MqttPacket::subscribeBody(MqttPacket::answerTopic("b-k"))),
                 hex("82 11 00 01 00 0c 71 78 37 64 2f 62 2d 6b 2f 72 73 70 00"));
    }

    // The payload is the request id, a bar and the command, written as Latin-1 with one byte per
    // character. It has no length of its own and runs to the end of the packet.
    void publish_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QByteArray>("payloadBytes");
        QTest::newRow("command") << QStringLiteral("k30|SRsZ") << hex("6b 33 30 7c 53 52 73 5a");
        QTest::newRow("latin-1 byte") << QStringLiteral("k1|\u00e9\u00ff") << hex("6b 31 7c e9 ff");
        QTest::newRow("empty command") << QStringLiteral("00|") << hex("30 30 7c");
    }
    void publish() {
        QFETCH(QString, payload);
        QFETCH(QByteArray, payloadBytes);
        const QString topic = MqttPacket::commandTopic(QStringLiteral("b-k"));
        QCOMPARE(topic, QStringLiteral("qx7d/b-k/cmd"));
        const auto body = MqttPacket::publishBody(topic, payload);
        QVERIFY(body);
        QCOMPARE(*body, MqttPacket::string(topic) + payloadBytes);
        // The single size byte is right only for bodies up to 127 bytes. The longest here is 14
        // for the topic field plus 8 for "k30|SRsZ", so 22. Flags of zero mean QoS 0, hence no
        // packet identifier between topic and payload.
        QCOMPARE(MqttPacket::frame(MqttPacket::publishType, *body)->left(2),
                 QByteArray("\x30") + char(body->size()));
    }

    // U+0100 is the first character beyond Latin-1. Refusing it matters because a lossy conversion
    // would send a different command.
    void publishRefusesTextWithoutLatin1Form() {
        QVERIFY(!MqttPacket::publishBody(QStringLiteral("t"), QStringLiteral("k1|\u0100")));
        QVERIFY(!MqttPacket::publishBody(QStringLiteral("t"), QStringLiteral("k1|한")));
    }

    // The second byte alone decides: 0 accepts, other codes refuse. The first byte may be 1 for a
    // session the broker kept. A body under two bytes is refused, while extra bytes are ignored.
    void connack_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << hex("00 00") << true;
        QTest::newRow("session present") << hex("01 00") << true;
        QTest::newRow("return code 5") << hex("00 05") << false;
        QTest::newRow("return code 1") << hex("00 01") << false;
        QTest::newRow("one-byte body") << hex("00") << false;
        QTest::newRow("empty body") << QByteArray() << false;
        QTest::newRow("longer body") << hex("00 00 00") << true;
    }
    void connack() {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QCOMPARE(MqttPacket::connackAccepted(body), accepted);
    }

    // readPublish() steps over the topic by its length and splits the payload at the first bar, so
    // "k30|a|b" gives id "k30" and text "a|b". An empty id or text is still an answer; a missing
    // bar is not. The topic is not checked, so a caller can't tell from the result where the
    // answer came from.
    void readPublish_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        const QByteArray topic = MqttPacket::string(QStringLiteral("qx7d/b-k/rsp"));
        QTest::newRow("answer") << topic + "k30|SWs" << true << "k30"
                                << "SWs";
        QTest::newRow("empty answer") << topic + "k30|" << true << "k30"
                                      << "";
        QTest::newRow("bars in answer") << topic + "k30|a|b" << true << "k30"
                                        << "a|b";
        QTest::newRow("empty id") << topic + "|x" << true << ""
                                  << "x";
        QTest::newRow("latin-1") << topic + "k1|\xe9" << true << "k1" << QStringLiteral("\u00e9");
        QTest::newRow("topic not compared") << MqttPacket::string("other") + "k1|x" << true << "k1"
                                            << "x";
        QTest::newRow("empty topic") << hex("00 00") + "k1|x" << true << "k1"
                                     << "x";
        QTest::newRow("no bar") << topic + "k30SWs" << false << ""
                                << "";
        QTest::newRow("empty payload") << topic << false << ""
                                       << "";
        // The length promises five topic bytes but three follow, so reading must stop at the end
        // of the body.
        QTest::newRow("topic past end") << hex("00 05 61 62 63") << false << ""
                                        << "";
        // The empty topic is well formed, but no payload follows and so there is no bar.
        QTest::newRow("two bytes") << hex("00 00") << false << ""
                                   << "";
        QTest::newRow("one byte") << hex("00") << false << ""
                                  << "";
        QTest::newRow("empty") << QByteArray() << false << ""
                               << "";
    }
    void readPublish() {
        QFETCH(QByteArray, body);
        QFETCH(bool, read);
        QFETCH(QString, id);
        QFETCH(QString, text);
        const auto answer = MqttPacket::readPublish(body);
        QCOMPARE(answer.has_value(), read);
        // Rows that fail to read fill id and text just to complete the columns.
        if (read)
            QCOMPARE(*answer, (MqttPacket::Answer{id, text}));
    }

    void cut_data() {
        // Chunks handed to the buffer one after the other, the packets cut after each
        // chunk, and the bytes held at the end.
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QStringList>>("packets");
        QTest::addColumn<int>("held");

        // Nine body bytes: the topic field for "t" takes 3 and "k30|OK" takes 6.
        const QByteArray publish = hex("30 09 00 01 74 6b 33 30 7c 4f 4b");
        const QString publishSeen = QStringLiteral("3:0001746b33307c4f4b");

        QTest::newRow("connack split") << QList<QByteArray>{hex("20"), hex("02 00 00")}
                                       << QList<QStringList>{{}, {"2:0000"}} << 0;
        QTest::newRow("suback and publish in one read")
            << QList<QByteArray>{hex("90 03 00 01 00") + publish}
            << QList<QStringList>{{"9:000100", publishSeen}} << 0;
        // The top bit of 80 promises another length byte, so the body size is still unknown and
        // both bytes stay held.
        QTest::newRow("second length byte missing")
            << QList<QByteArray>{hex("30 80")} << QList<QStringList>{{}} << 2;
        QTest::newRow("second length byte arrives")
            << QList<QByteArray>{hex("30 80"), hex("01") + filler(128).left(127),
                                 filler(128).mid(127)}
            << QList<QStringList>{{}, {}, {"3:" + QString::fromLatin1(filler(128).toHex())}} << 0;
        QTest::newRow("pingresp") << QList<QByteArray>{hex("d0 00")} << QList<QStringList>{{"13:"}}
                                  << 0;
        QTest::newRow("type flags ignored")
            << QList<QByteArray>{hex("2f 02 00 05")} << QList<QStringList>{{"2:0005"}} << 0;
        QTest::newRow("127-byte body")
            << QList<QByteArray>{hex("30 7f") + filler(127)}
            << QList<QStringList>{{"3:" + QString::fromLatin1(filler(127).toHex())}} << 0;
        // The 11-byte packet arrives as 5, 3 and 3 bytes. The d0 behind it opens a new packet and
        // is the one byte held.
        QTest::newRow("partial packet stays")
            << QList<QByteArray>{publish.left(5), publish.mid(5, 3), publish.mid(8) + hex("d0")}
            << QList<QStringList>{{}, {}, {publishSeen}} << 1;
        QTest::newRow("empty body then packet")
            << QList<QByteArray>{hex("d0 00 d0"), hex("00") + publish}
            << QList<QStringList>{{"13:"}, {"13:", publishSeen}} << 0;
        QTest::newRow("largest body")
            << QList<QByteArray>{hex("30 ff 7f") + filler(16383).left(16382),
                                 filler(16383).mid(16382)}
            << QList<QStringList>{{}, {"3:" + QString::fromLatin1(filler(16383).toHex())}} << 0;
        // Bodies beyond what the relay is expected to send are read with their full
        // length field and skipped, so the packets after them are still found.
        QTest::newRow("oversized body skipped")
            << QList<QByteArray>{hex("30 80 80 01") + filler(10000), filler(6384) + publish}
            << QList<QStringList>{{}, {publishSeen}} << 0;
        // ff ff 01 is 127 + 127 * 128 + 1 * 16384 = 32767. A reader that stopped after two length
        // bytes would take 16383 and lose its place.
        QTest::newRow("oversized body with top bit in second length byte")
            << QList<QByteArray>{hex("30 ff ff 01") + filler(32767) + hex("d0 00")}
            << QList<QStringList>{{"13:"}} << 0;
    }
    // The buffer is drained until next() has no packet before another chunk goes in, so each
    // packet is tied to the chunk that completed it. The lists of chunks and packets must be
    // equally long, since both are read at the same index.
    void cut() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QStringList>, packets);
        QFETCH(int, held);
        MqttReceiveBuffer buffer;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            buffer.append(chunks.at(i));
            QStringList seen;
            while (const auto packet = buffer.next())
                seen.append(describe(*packet));
            QCOMPARE(seen, packets.at(i));
            QVERIFY(buffer.size() <= MqttReceiveBuffer::maxHeld);
        }
        QCOMPARE(buffer.size(), qsizetype(held));
        // Skipping an oversized body or waiting for more bytes must not count as corruption.
        QVERIFY(!buffer.corrupt());
    }

    // Every possible split point in one run, including inside the two-byte length c8 01 (200). The
    // SUBACK carries the failure code 80, which the buffer hands on without judging it.
    void byteByByte() {
        const QByteArray stream = hex("20 02 00 00 90 03 00 01 80 30 c8 01") + filler(200);
        MqttReceiveBuffer buffer;
        QStringList seen;
        for (const char byte : stream) {
            buffer.append(QByteArrayView(&byte, 1));
            while (const auto packet = buffer.next())
                seen.append(describe(*packet));
        }
        QCOMPARE(seen, (QStringList{"2:0000", "9:000180",
                                    "3:" + QString::fromLatin1(filler(200).toHex())}));
        QCOMPARE(buffer.size(), 0);
    }

    // MQTT allows four length bytes, and here the fourth still announces another. The packet's end
    // can't be found, so the state sticks: even a sound packet appended later is not cut and
    // nothing is held. clear() makes the buffer usable again, as a new connection needs.
    void unreadableLengthMarksCorrupt() {
        MqttReceiveBuffer buffer;
        buffer.append(hex("30 ff ff ff ff 01 00"));
        QVERIFY(!buffer.next());
        QVERIFY(buffer.corrupt());
        buffer.append(hex("d0 00"));
        QVERIFY(!buffer.next());
        QCOMPARE(buffer.size(), 0);
        buffer.clear();
        buffer.append(hex("d0 00"));
        QVERIFY(buffer.next());
    }
};

// The guiless main sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestMqttPacket)
#include "tst_mqtt_packet.moc"
