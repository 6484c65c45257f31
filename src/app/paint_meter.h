#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <utility>

class QWidget;

// Diagnostics: how much of the window is painted, and by which widget. Installed only
// when the environment names a file (QX7D_PAINT_METER=FILE); otherwise nothing is made
// and no event passes through it. It adds up the area of every paint event per widget
// in tenths of a second of the system's monotonic clock and writes the sums to the file
// when it goes, one line each:
//   MS<tab>PAINTS<tab>AREA<tab>WIDGET
// MS the start of the tenth in ms (QElapsedTimer::msecsSinceReference), AREA in the
// widget's pixels, WIDGET its class and object name, or its class and the nearest named
// ancestor ("QLabel in DeviceDetailRow").
class PaintMeter : public QObject {
public:
    static constexpr const char *variable = "QX7D_PAINT_METER";

    // The meter the environment asks for, installed on the application; none when off.
    static std::unique_ptr<PaintMeter> fromEnvironment();

    explicit PaintMeter(QString path);
    ~PaintMeter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Writes the sums so far; false when the file could not be written.
    bool write() const;

    static QString widgetName(const QWidget *widget);

private:
    struct Sum {
        qint64 paints = 0;
        qint64 area = 0;
    };

    QString _path;
    QHash<QString, int> _names;
    // (tenth, name index) to the sums of that tenth.
    std::map<std::pair<qint64, int>, Sum> _sums;
};
