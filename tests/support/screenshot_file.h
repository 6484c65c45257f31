#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// Where the tests write pictures for people to look at: QX7D_SCREENSHOT_DIR when set,
// else screenshots/ in the build folder.
inline QString screenshotFile(const QString &name) {
    QString dir = qEnvironmentVariable("QX7D_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("QX7D_TEST_BUILD_DIR", QDir::currentPath()) +
              QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// Writes the image there and says where; false when it could not be written.
inline bool saveScreenshot(const QImage &image, const QString &name) {
    const QString file = screenshotFile(name);
    if (!image.save(file))
        return false;
    qInfo("wrote %s", qPrintable(file));
    return true;
}

// The widget as drawn.
inline bool saveScreenshot(QWidget *widget, const QString &name) {
    return saveScreenshot(widget->grab().toImage(), name);
}
