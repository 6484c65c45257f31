#include "style/icons.h"

#include "style/glyph_icon_engine.h"
#include "style/theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>

namespace {
QString loadedFamily;
}

void Icons::loadFont() {
    if (!loadedFamily.isEmpty())
        return;
    Q_INIT_RESOURCE(ui_resources);
    // Of two fonts with the same family, the one registered last is used. Reading the
    // system's fonts first puts the embedded font after any installed copy of the icon
    // font (some systems ship one, compressed, which is much slower to open); registered
    // first, the embedded font would be replaced by that copy once the system's fonts
    // are read.
    QFontDatabase::families();
    const int id =
        QFontDatabase::addApplicationFont(QStringLiteral(":/qx7d/MaterialIcons-Regular.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    loadedFamily = families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
}

QString Icons::family() {
    loadFont();
    return loadedFamily;
}

QFont Icons::font(int pixelSize) {
    QFont f(family());
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QIcon Icons::icon(Name name, const QColor &color) {
    return QIcon(new GlyphIconEngine(glyph(name), color));
}

QLabel *Icons::label(Name name, int pixelSize, const QColor &color, QWidget *parent) {
    // A picture, not the glyph as text: a screen reader would read the icon font's
    // private character aloud, while it passes over a picture without a name.
    auto *l = new QLabel(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    l->setPixmap(icon(name, color).pixmap(QSize(pixelSize, pixelSize), ratio));
    l->setFixedSize(pixelSize, pixelSize);
    l->setAlignment(Qt::AlignCenter);
    return l;
}
