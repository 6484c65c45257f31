/*
 * Turns control, bidirectional and line-separating characters into printable escapes before text
 * reaches a terminal. Both functions first scan the input and return it as is when nothing can
 * need escaping; otherwise they build a new string in one pass. Plain text and JSON differ in
 * their escapes, since JSON must still parse to the same value.
 */
#include "visible_text.h"

#include <algorithm>

namespace {

// Characters that act on a terminal or on the order or lines of what it shows.
bool needsEscape(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendHex(QString &out, uint value, int digits) {
    out += QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString visibleText(const QString &text) {
    // Most text needs nothing: hand it back without a copy.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        // Surrogates only force the slow path here; the loop tells valid pairs from lone halves.
        return c == u'\\' || needsEscape(c.unicode()) || c.isSurrogate();
    });
    if (plain)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
            continue;
        }
        // Doubling the backslash keeps a typed \n (shown as \\n) distinct from a real line break
        // (shown as \n).
        if (c == u'\\') {
            out += QLatin1String("\\\\");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c <= 0xFF && needsEscape(c)) {
            out += QLatin1String("\\x");
            appendHex(out, c, 2);
        } else if (needsEscape(c) || QChar::isSurrogate(c)) {
            out += QLatin1String("\\u");
            appendHex(out, c, 4);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QByteArray visibleJson(const QByteArray &json) {
    if (!json.contains('\x7F') && !json.contains('\xC2'))
        return json;
    QByteArray out;
    out.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        // Plain char may be signed, and then 0xC2 would never compare equal.
        const auto byte = static_cast<unsigned char>(json.at(i));
        // In UTF-8, U+0080..U+009F are C2 80..C2 9F; C2 is always a lead byte.
        if (byte == 0xC2 && i + 1 < json.size() &&
            static_cast<unsigned char>(json.at(i + 1)) <= 0x9F) {
            out += "\\u00" + QByteArray::number(static_cast<unsigned char>(json.at(++i)), 16);
        } else if (byte == 0x7F) {
            out += "\\u007f";
        } else {
            out += char(byte);
        }
    }
    return out;
}
