#pragma once

#include <QString>

// Network names and passwords travel to and from a bridge as the upper-case
// hexadecimal form of their UTF-8 bytes.
QString toHex(const QString &text);

// Decodes pairs of hex digits (either case) as UTF-8; a lone last digit is
// ignored and malformed UTF-8 becomes U+FFFD. A pair that is not hexadecimal
// makes the result empty with *ok false.
QString fromHex(QStringView hex, bool *ok = nullptr);
