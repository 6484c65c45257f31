#pragma once

#include "options/alert_limits.h"
#include "registry/bridge_ref.h"

#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>

// What the person has set up for one saved bridge: names for its eight channels, a lock
// on the whole unit or on single channels, and limits of its own for the alerts.
//
// A locked bridge takes no power or channel order from anyone; a locked channel keeps
// its state in every order (its bit is carried over in every channel mask). Both are
// kept by the order service, whoever sends.
struct BridgeOptions {
    static constexpr int channelCount = 8;
    // A channel's name, in characters: enough for "무선 마이크 수신기 (무대 왼쪽)".
    static constexpr int maxNameLength = 40;

    BridgeRef bridge;
    // Channel i + 1's name; empty means the number alone.
    std::array<QString, channelCount> channelNames;
    bool locked = false;
    qint64 lockedChannels = 0; // bit 0 = channel 1
    // The bridge's own alert limits, as set (read over the defaults); none follows the
    // defaults in everything.
    std::optional<QJsonObject> alerts;
    // Members this version does not know, kept as they are.
    QJsonObject others;

    // Channel index + 1's name, trimmed; empty when it has none.
    QString channelName(int index) const;
    bool channelLocked(int index) const { return lockedChannels & (qint64(1) << index); }
    // "3번 채널 메인 앰프 L", or "3번 채널" without a name.
    QString channelLabel(int index) const;
    static QString channelLabel(int index, const QString &name);
    // The names of the channels in mask, as the log and the questions name them:
    // "3번(메인 앰프 L), 5번", each number followed by its name where it has one.
    QString channelList(qint64 mask) const;
    // The limits the bridge's readings are held against: its own over the defaults.
    AlertLimits limits(const AlertLimits &defaults) const;
    bool hasNames() const;
    // Nothing is set: the bridge needs no entry.
    bool isEmpty() const;

    // A name as it is stored: line breaks and other control characters become spaces,
    // the ends are trimmed and it is cut to maxNameLength.
    static QString cleanName(const QString &name);

    bool operator==(const BridgeOptions &) const = default;
};
