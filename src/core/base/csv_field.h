#pragma once

#include <QByteArray>
#include <QString>

// One field of a CSV file as a spreadsheet reads it back: quoted when it holds a
// separator, a quote or a line break; a text a spreadsheet would take for a formula (a
// bridge may name itself "=...") is made plain text with a leading quote.
QByteArray csvField(const QString &text);
