#pragma once

#include "sim_command_set.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// The starting state and the behaviour of one simulated bridge and its equipment.
struct SimBridgeSettings {
    QString name = QStringLiteral("qx7d-sim");
    bool answersName = true;
    QString version = QStringLiteral("2.1.0");
    QString key = QStringLiteral("c0ffee000001"); // 12 lower-case hex digits
    bool answersKey = true;

    bool powerOn = true;
    std::optional<quint8> activeMask; // none: follows the use mask and the power
    quint8 useMask = 0x81;
    int volts = 230;     // 0..999, reported while the power is not off
    int centiAmps = 150; // 0..9999, reported while the power is on
    // Readings that move: status answer n (SRsZ, counted from 0) reports value n of the
    // series, and every one after the last reports the last. Empty: volts and centiAmps
    // throughout.
    QList<int> voltsSeries;
    QList<int> centiAmpsSeries;
    std::chrono::milliseconds powerDelay{1000};

    int surveyBusy = 1; // list requests answered "busy" after start and after each rescan
    QStringList networks{QStringLiteral("QX7D-Home"), QStringLiteral("Office 2.4G"),
                         QStringLiteral("Cafe-5G")};
    QString router;         // stored network name, empty: none stored
    QString routerPassword; // stored with it

    SimCommandSet noAnswer;         // commands answered with 504
    SimCommandSet silent;           // commands read, carried out and never answered
    bool malformed = false;         // every answer gets a trailing line break
    bool ignoreUse = false;         // channel-use orders leave the use mask alone
    QHash<QString, QByteArray> raw; // command -> exact answer bytes
    std::optional<int> bodyBytes;   // every answer padded or cut to this many bytes
};
