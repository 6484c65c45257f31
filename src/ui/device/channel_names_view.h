#pragma once

#include "options/bridge_options.h"

#include <QWidget>

class QLabel;

// Under the front panel: the channels that have a name or a lock, one line each
// ("3  무선 마이크 수신기  🔒"), so the drawing of the equipment stays as it is. Hidden
// when no channel has either.
class ChannelNamesView : public QWidget {
    Q_OBJECT
public:
    explicit ChannelNamesView(QWidget *parent = nullptr);

    // Redraws only when what it shows changed.
    void show(const BridgeOptions &options);
    // The lines shown, as their accessible texts read them.
    QStringList lines() const;

private:
    // One label a channel, number, name and lock in it, so a screen reader meets the
    // line as one.
    std::array<QLabel *, BridgeOptions::channelCount> _lines{};
    std::array<QString, BridgeOptions::channelCount> _names;
    qint64 _locked = -1;
};
