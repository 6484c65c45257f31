#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The texts of the three readout lines of the front panel, as the equipment's
// display would show them: dashes when a value is missing.
class ReadoutText {
public:
    // Volts, right-aligned in three characters; a longer number stays whole.
    static QString volts(std::optional<qint64> volts);
    // Amperes from hundredths, always with two decimals: 5 gives "0.05".
    static QString amps(std::optional<qint64> centiAmps);
    // Whole watts, rounded half away from zero, right-aligned in four characters.
    static QString watts(std::optional<qint64> volts, std::optional<qint64> centiAmps);
};
