#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// How a channel is named to a person, in one place for the screens, the log, the
// import's preview and qx7dctl:
//
//     "3번 채널"                one channel, as its button and its field name it
//     "3번 채널 메인 앰프 L"     with the name of what it feeds
//     "1,3번 채널"               several, by number
//     "3번(메인 앰프 L), 5번"    several, each with its name where it has one
//
// A mask has bit 0 for channel 1.
class ChannelWords {
public:
    static constexpr int count = 8;

    // "3번 채널" for channel number 3 (1 to 8).
    static QString channel(int number);
    // "3번 채널 메인 앰프 L", or "3번 채널" without a name.
    static QString labelled(int number, const QString &name);
    // "1,3": the numbers of the channels in mask.
    static QString numbers(qint64 mask);
    // "1,3번 채널".
    static QString channels(qint64 mask);
    // "3번(메인 앰프 L), 5번": each channel in mask with its name (nameOf(number), empty
    // for none) in brackets.
    static QString named(qint64 mask, const std::function<QString(int)> &nameOf);
};
