#pragma once

#include <QString>
#include <optional>

// What the device link makes of the answer texts of its queries: the value an
// operation yields, or none when the answer is missing or not of the accepted form.
// Status and Wi-Fi answers have records of their own (DeviceStatus, WifiInfo).
class AnswerParser {
public:
    // The firmware version text, possibly empty.
    static std::optional<QString> version(const std::optional<QString> &answer);
    // The bridge's name, never empty.
    static std::optional<QString> name(const std::optional<QString> &answer);
    // The cloud key, 12 lower-case hex digits.
    static std::optional<QString> key(const std::optional<QString> &answer);
    // The stored network name, decoded; empty when none is stored.
    static std::optional<QString> savedRouter(const std::optional<QString> &answer);

    // The first answer of a network list: how many names the survey found, and the
    // first name (decoded; meaningful only when the count is above 0).
    struct ListHead {
        qint64 count = 0;
        QString first;
    };
    static std::optional<ListHead> listHead(const std::optional<QString> &answer);
    // A later answer of a network list: its name, decoded; none when the answer is
    // missing, not of the form, or carries an empty name.
    static std::optional<QString> listEntry(const std::optional<QString> &answer);

    // Largest network count a list answer may give: every further name costs one
    // exchange, and a count no survey can reach is a broken answer, not a reason to
    // keep asking for hours.
    static constexpr qint64 maxListCount = 255;
};
