#include "shell/window_place.h"

#include "settings/settings_file.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

const QString kMember = QStringLiteral("window");
// The strip along a window's top edge that must lie on a screen for a person to take
// hold of the window: the height of a title bar, and enough of its width.
constexpr int kStripHeight = 32;
constexpr int kStripWidth = 120;

QList<QRect> availableScreens() {
    QList<QRect> screens;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    }
    return screens;
}

} // namespace

QJsonObject WindowPlace::Place::toJson() const {
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()},
            {QStringLiteral("maximized"), maximized}};
}

std::optional<WindowPlace::Place> WindowPlace::Place::fromJson(const QJsonObject &object) {
    const QStringList keys{"x", "y", "width", "height"};
    for (const QString &key : keys) {
        if (!object.value(key).isDouble())
            return std::nullopt;
    }
    Place place;
    place.rect = QRect(object.value("x").toInt(), object.value("y").toInt(),
                       object.value("width").toInt(), object.value("height").toInt());
    place.maximized = object.value(QStringLiteral("maximized")).toBool();
    if (place.rect.width() <= 0 || place.rect.height() <= 0)
        return std::nullopt;
    return place;
}

QRect WindowPlace::onScreens(const QRect &saved, const QList<QRect> &screens) {
    if (screens.isEmpty())
        return saved;
    const QRect strip(saved.x(), saved.y(), saved.width(), kStripHeight);
    for (const QRect &screen : screens) {
        const QRect shown = strip.intersected(screen);
        if (shown.height() >= kStripHeight && shown.width() >= std::min(kStripWidth, saved.width()))
            return saved;
    }
    const QRect primary = screens.first();
    QRect moved(QPoint(), saved.size().boundedTo(primary.size()));
    moved.moveCenter(primary.center());
    return moved;
}

QCoro::Task<void> WindowPlace::restore(QWidget *window) {
    QPointer<QWidget> guard(window);
    const QJsonObject settings = co_await SettingsFile::load();
    if (!guard)
        co_return;
    const std::optional<Place> place = Place::fromJson(settings.value(kMember).toObject());
    if (!place)
        co_return;
    const QRect rect = onScreens(place->rect, availableScreens());
    window->setGeometry(QRect(rect.topLeft(), rect.size().expandedTo(window->minimumSize())));
    if (place->maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

namespace {

// Notes on the window that it has been shown once: a window that never was (started in
// the tray and ended there) has no place of its own to keep.
class ShownMark : public QObject {
public:
    static constexpr const char *property = "qx7dWindowPlaceShown";
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            watched->setProperty(property, true);
        return false;
    }
};

} // namespace

void WindowPlace::watch(QWidget *window) {
    window->installEventFilter(new ShownMark(window));
}

QCoro::Task<QString> WindowPlace::save(QWidget *window) {
    if (!window->property(ShownMark::property).toBool())
        co_return QString();
    Place place;
    place.maximized = window->isMaximized();
    place.rect = place.maximized ? window->normalGeometry() : window->geometry();
    if (!place.rect.isValid())
        co_return QString();
    co_return co_await SettingsFile::set(kMember, place.toJson());
}
