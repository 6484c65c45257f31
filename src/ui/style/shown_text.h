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

// A text from a bridge (a network's name) as one line of the screen shows it: line
// breaks and tabs become spaces; other control characters, and the marks that change
// the direction of the text after them (which would show a name reversed, or pull the
// text around it into it), become the replacement mark U+FFFD, so that the person sees
// something is there. Everything else stays as it is.
QString oneLineText(const QString &text);
