#include "panel/readout_text.h"

#include <QtNumeric>
#include <cmath>

namespace {

QString padded(qint64 value, int width) {
    return QString::number(value).rightJustified(width, u' ');
}

// Rounds value / 100 to the nearest integer, halves away from zero, without
// passing through floating point where the product fits in 64 bits.
qint64 hundredthsRounded(qint64 value) {
    const qint64 whole = value / 100; // truncates towards zero
    const qint64 rest = value % 100;  // carries the sign of value
    if (rest >= 50)
        return whole + 1;
    if (rest <= -50)
        return whole - 1;
    return whole;
}

} // namespace

QString ReadoutText::volts(std::optional<qint64> volts) {
    if (!volts)
        return QStringLiteral("---");
    return padded(*volts, 3);
}

QString ReadoutText::amps(std::optional<qint64> centiAmps) {
    if (!centiAmps)
        return QStringLiteral("-.--");
    // Work on the magnitude so that -5 reads "-0.05", not "0.-5".
    const qint64 value = *centiAmps;
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(magnitude / 100) + u'.' +
           QString::number(magnitude % 100).rightJustified(2, u'0');
}

QString ReadoutText::watts(std::optional<qint64> volts, std::optional<qint64> centiAmps) {
    if (!volts || !centiAmps)
        return QStringLiteral("----");
    qint64 product = 0;
    if (!qMulOverflow(*volts, *centiAmps, &product))
        return padded(hundredthsRounded(product), 4);
    // Far outside anything the equipment reports; still give a number, not garbage.
    const long double watts = std::round(static_cast<long double>(*volts) *
                                         static_cast<long double>(*centiAmps) / 100.0L);
    return QString::number(static_cast<double>(watts), 'f', 0).rightJustified(4, u' ');
}
