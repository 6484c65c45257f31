#pragma once

#include "options/bridge_options.h"

#include <QCoroTask>
#include <array>
#include <optional>

class QWidget;

// The device screen's questions about a bridge's channels. Each completes when the
// person has closed it.
namespace ChannelDialogs {

// "채널 이름": eight fields with the names as they are; the names typed (trimmed, at most
// BridgeOptions::maxNameLength characters) when saved, none when cancelled.
QCoro::Task<std::optional<std::array<QString, BridgeOptions::channelCount>>>
askNames(QWidget *over, BridgeOptions options);

// "채널 잠금": a box per channel, ticked where it is locked; the locked channels chosen
// when saved, none when cancelled.
QCoro::Task<std::optional<qint64>> askLocks(QWidget *over, BridgeOptions options);

} // namespace ChannelDialogs
