/*
 * Turns a text into a single line by replacing characters one for one in a copy, so the length
 * stays the same.
 */
#include "style/shown_text.h"

namespace {

bool breaksTheLine(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x0085 ||
           c == 0x2028 || c == 0x2029;
}

// The marks of the bidirectional algorithm: embeddings, overrides, isolates and the
// directional marks.
bool turnsTheDirection(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString oneLineText(const QString &text) {
    QString line = text;
    for (QChar &c : line) {
        const char16_t u = c.unicode();
        // Tested first because tabs and newlines are control characters too: "a", tab, "b" becomes
        // "a b", while U+0007 becomes U+FFFD.
        if (breaksTheLine(u))
            c = u' ';
        else if (c.category() == QChar::Other_Control || turnsTheDirection(u))
            c = QChar(QChar::ReplacementCharacter);
    }
    return line;
}
