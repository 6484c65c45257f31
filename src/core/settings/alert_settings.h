#pragma once

#include "options/alert_limits.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <optional>

// What the person sets for every bridge's alerts, the member "alerts" of settings.json:
// the default limits (each bridge's own are read over them), how long a bridge may give
// no answer while it is asked before that is an alert, and how many dropouts among its
// last unsteadyWindow polls make it unsteady (null: not watched).
//
//     "alerts": {"voltsBelow":200,"voltsAbove":250,"centiAmpsAbove":2500,"wattsAbove":5500,
//                "holdSeconds":10,"voltsMargin":5,"centiAmpsMargin":100,"wattsMargin":200,
//                "unansweredSeconds":120,"unsteadyDropouts":3}
//
// Members left out take the defaults; a value that is not a whole number in range is
// passed over.
struct AlertSettings {
    static constexpr std::chrono::seconds minUnanswered{10};
    static constexpr std::chrono::seconds maxUnanswered{24 * 3600};
    // The polls whose dropouts count: a minute of the home list.
    static constexpr int unsteadyWindow = 30;
    static constexpr int minUnsteady = 1;
    static constexpr int maxUnsteady = unsteadyWindow;

    AlertLimits limits;
    std::chrono::seconds unanswered{120};
    std::optional<int> unsteadyDropouts = 3;

    // The settings file's member these are kept in.
    static QString key() { return QStringLiteral("alerts"); }

    // Every member.
    QJsonObject toJson() const;
    // The member as an edit writes it, over what else it held (members of a later
    // version kept): only the values that differ from the built-in ones, so that a value
    // left as it came follows the program's defaults (a limit left unwatched as null).
    QJsonObject toJson(QJsonObject kept) const;
    static AlertSettings fromJson(const QJsonObject &object);

    bool operator==(const AlertSettings &) const = default;
};
