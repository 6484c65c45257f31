#include "paint_meter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QSaveFile>
#include <QWidget>

std::unique_ptr<PaintMeter> PaintMeter::fromEnvironment() {
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        return nullptr;
    auto meter = std::make_unique<PaintMeter>(path);
    qApp->installEventFilter(meter.get());
    return meter;
}

PaintMeter::PaintMeter(QString path) : _path(std::move(path)) {}

PaintMeter::~PaintMeter() {
    write();
}

bool PaintMeter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    qint64 area = 0;
    for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
        area += qint64(r.width()) * r.height();
    const QString name = widgetName(static_cast<QWidget *>(watched));
    const int index = int(_names.size());
    const auto known = _names.constFind(name);
    const int key = known == _names.constEnd() ? _names.insert(name, index).value() : known.value();
    QElapsedTimer now;
    now.start();
    Sum &sum = _sums[{now.msecsSinceReference() / 100 * 100, key}];
    ++sum.paints;
    sum.area += area;
    return false;
}

bool PaintMeter::write() const {
    QList<QString> byIndex(_names.size());
    for (auto it = _names.constBegin(); it != _names.constEnd(); ++it)
        byIndex[it.value()] = it.key();
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const auto &[at, sum] : _sums) {
        file.write(QByteArray::number(at.first) + '\t' + QByteArray::number(sum.paints) + '\t' +
                   QByteArray::number(sum.area) + '\t' + byIndex[at.second].toUtf8() + '\n');
    }
    return file.commit();
}

QString PaintMeter::widgetName(const QWidget *widget) {
    const auto named = [](const QObject *o) {
        QString name = QString::fromLatin1(o->metaObject()->className());
        if (!o->objectName().isEmpty())
            name += u'#' + o->objectName();
        return name;
    };
    QString name = named(widget);
    if (!widget->objectName().isEmpty())
        return name;
    // Unnamed parts of the screens are told apart by where they sit.
    const QObject *up = widget->parent();
    while (up && up->objectName().isEmpty() && up->parent() &&
           QByteArray(up->metaObject()->className()).startsWith('Q'))
        up = up->parent();
    if (up)
        name += QStringLiteral(" in ") + named(up);
    return name;
}
