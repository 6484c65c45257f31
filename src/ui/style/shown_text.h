#pragma once

#include <QString>

// A text as a line of the screen can show it: at most `limit` characters, the rest
// replaced by "…". A line never shows more than a few hundred characters, and shaping
// a stored text of millions (a nickname read from an old file) would hold the screen
// for seconds; eliding to the line's width happens afterwards, on this.
inline QString shownText(const QString &text, qsizetype limit = 300) {
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QChar(0x2026);
}
