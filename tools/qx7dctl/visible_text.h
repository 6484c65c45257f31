#pragma once

#include <QByteArray>
#include <QString>

// Text from a bridge or the registry as it may reach a terminal: control characters
// (C0, DEL, C1), the bidirectional and line-separating format characters and lone
// surrogates are written as escapes (\t, \n, \r, \\, \xHH, \uHHHH), so a name can
// neither move the cursor nor rewrite the screen, and tabs and line breaks in a
// nickname cannot break the columns of a listing.
QString visibleText(const QString &text);

// Compact JSON as it may reach a terminal: JSON escapes only the characters below
// U+0020, so DEL and the C1 controls are escaped here too (\u007f, \u0080 ...).
QByteArray visibleJson(const QByteArray &json);
