// libFuzzer harness for the parsers of the bridge's answers: status, Wi-Fi, version,
// name, key, stored network, network list, and the hex text of network names. The
// first input byte chooses the parser; the rest is the answer, decoded one character
// per byte as the link decodes it. Each accepted answer must have the form its value
// claims.

#include "link/answer_parser.h"
#include "link/device_status.h"
#include "link/hex_text.h"
#include "link/wifi_info.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        abort();
}

bool inRange(qint64 value, qint64 low, qint64 high) {
    return value >= low && value <= high;
}

bool isUtf8(const QByteArray &bytes) {
    // Stateless: a sequence cut off at the end is an error, not a wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

void checkStatus(const QString &answer) {
    const auto status = DeviceStatus::parse(answer);
    if (!status)
        return;
    check(answer.size() >= 18 && answer.startsWith(QLatin1String("SWs")) && answer.endsWith(u'Z'));
    // One digit, two hex digits, three and four decimal digits, each with an optional sign.
    check(inRange(status->powerState, 0, 9));
    check(inRange(status->activeMask, -15, 255) && inRange(status->useMask, -15, 255));
    check(inRange(status->volts, -99, 999) && inRange(status->centiAmps, -999, 9999));
}

void checkWrapped(const QString &answer, const std::optional<QString> &value, QLatin1String head) {
    if (value)
        check(answer == head + *value + u'Z');
}

void checkHexName(const QString &hex, const QString &decoded) {
    bool ok = false;
    check(fromHex(hex, &ok) == decoded && ok);
    // Names that were valid UTF-8 come back as they were sent.
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (hex.size() % 2 == 0 && isUtf8(bytes))
        check(toHex(decoded) == hex.toUpper());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QString answer =
        QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 9) {
    case 0:
        checkStatus(answer);
        break;
    case 1:
        if (const auto wifi = WifiInfo::parse(answer))
            check(inRange(wifi->code, 0, 9) && answer.startsWith(QLatin1String("SW@I")));
        break;
    case 2: {
        const auto version = AnswerParser::version(answer);
        checkWrapped(answer, version, QLatin1String("SW@Vqx7d "));
        break;
    }
    case 3: {
        const auto name = AnswerParser::name(answer);
        check(!name || !name->isEmpty());
        checkWrapped(answer, name, QLatin1String("SW@N"));
        break;
    }
    case 4: {
        static const QRegularExpression form(QStringLiteral("^[0-9a-f]{12}$"));
        if (const auto key = AnswerParser::key(answer))
            check(form.match(*key).hasMatch());
        break;
    }
    case 5:
        if (const auto router = AnswerParser::savedRouter(answer))
            checkHexName(answer.mid(4).chopped(1), *router);
        break;
    case 6:
        if (const auto head = AnswerParser::listHead(answer)) {
            check(inRange(head->count, 0, AnswerParser::maxListCount));
            checkHexName(answer.mid(answer.indexOf(u',') + 1).chopped(1), head->first);
        }
        break;
    case 7:
        if (const auto entry = AnswerParser::listEntry(answer))
            checkHexName(answer.mid(answer.indexOf(u',') + 1).chopped(1), *entry);
        break;
    default: {
        // Any text: its hex form has two upper-case digits per UTF-8 byte and decodes back.
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        const QString hex = toHex(text);
        check(hex.size() == 2 * text.toUtf8().size());
        check(fromHex(hex) == text);
        bool ok = true;
        (void)fromHex(answer, &ok); // arbitrary text: may fail, must not crash
        break;
    }
    }
    return 0;
}
