#pragma once

#include <QString>
#include <map>
#include <optional>

// What the application's paint meter (QX7D_PAINT_METER) wrote, over a stretch of time.
struct PaintReport {
    struct Sum {
        qint64 paints = 0;
        qint64 area = 0; // pixels
    };
    std::map<QString, Sum> byWidget;
    Sum total;

    // The tenths of a second that begin in [fromMs, toMs) of the monotonic clock; none
    // when the file is missing or not the meter's.
    static std::optional<PaintReport> read(const QString &path, qint64 fromMs, qint64 toMs);
};
