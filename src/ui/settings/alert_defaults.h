#pragma once

#include "options/alert_limits.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>

// The member "alerts" of the settings file as the settings screen edits it: the default
// limits of every bridge (AlertLimits' members, in the member itself) and how long a
// bridge may go unanswered before its alert ("unansweredSeconds", default 120). Members
// it does not know are kept as they are.
//
//     {"voltsBelow":190,"centiAmpsAbove":null,"unansweredSeconds":300}
struct AlertDefaults {
    AlertLimits limits;
    std::chrono::seconds unanswered{120};

    static constexpr std::chrono::seconds minUnanswered{10};
    static constexpr std::chrono::seconds maxUnanswered{86400};

    static QString key() { return QStringLiteral("alerts"); }
    // What the member sets, over the defaults; a value out of range is passed over.
    static AlertDefaults fromJson(const QJsonValue &member);
    // The member, over what else it held: the values that differ from the built-in
    // ones (a limit left unwatched as null).
    QJsonObject toJson(QJsonObject kept = {}) const;

    bool operator==(const AlertDefaults &) const = default;
};
