#pragma once

#include <QJsonObject>
#include <chrono>
#include <optional>

// The limits a bridge's readings are held against, and how strictly. Each limit may be
// left out (none: not watched). A reading must stay past a limit for hold before its
// alert is raised, and back inside it by the limit's margin for hold before the alert
// clears, so that one noisy reading neither raises nor clears one.
//
// As JSON (the settings' defaults, and one bridge's own limits in its options), every
// member optional: a member left out takes the value of the limits it is read over, and
// null leaves that limit unwatched:
//
//     {"voltsBelow":200,"voltsAbove":250,"centiAmpsAbove":2500,"wattsAbove":5500,
//      "holdSeconds":10,"voltsMargin":5,"centiAmpsMargin":100,"wattsMargin":200}
struct AlertLimits {
    std::optional<qint64> voltsBelow = 200;
    std::optional<qint64> voltsAbove = 250;
    std::optional<qint64> centiAmpsAbove = 2500; // hundredths of an ampere
    std::optional<qint64> wattsAbove = 5500;
    std::chrono::seconds hold{10};
    qint64 voltsMargin = 5;
    qint64 centiAmpsMargin = 100;
    qint64 wattsMargin = 200;

    static constexpr std::chrono::seconds maxHold{3600};

    // Every member (null for a limit left out); with base, only those that differ from
    // it, so that a bridge's own limits name what was set for it and follow the defaults
    // in everything else.
    QJsonObject toJson(const AlertLimits *base = nullptr) const;
    // The limits the object sets, read over base. A value that is not a whole number in
    // range (a negative limit, a hold beyond maxHold) is passed over.
    static AlertLimits fromJson(const QJsonObject &object, const AlertLimits &base);
    static AlertLimits fromJson(const QJsonObject &object);

    bool operator==(const AlertLimits &) const = default;
};
