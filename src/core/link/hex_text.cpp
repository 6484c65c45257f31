/*
 * Converts text to hex digits and back by way of its UTF-8 bytes, so one character may take
 * several pairs: "é" becomes "C3A9".
 */
#include "link/hex_text.h"

#include <QByteArray>

namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString toHex(const QString &text) {
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

QString fromHex(QStringView hex, bool *ok) {
    if (ok)
        *ok = true;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // Needs two digits per step, so "414" yields only the byte 41, which is "A".
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            if (ok)
                *ok = false;
            return {};
        }
        // Bytes are collected first and decoded together, because a character can span pairs.
        bytes.append(char(high << 4 | low));
    }
    // fromUtf8 replaces each malformed sequence with U+FFFD.
    return QString::fromUtf8(bytes);
}
