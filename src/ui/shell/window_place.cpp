#include "shell/window_place.h"

#include "settings/app_settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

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

QCoro::Task<void> WindowPlace::restore(QWidget *window, AppSettings *settings) {
    QPointer<QWidget> guard(window);
    const QPointer<AppSettings> held(settings);
    co_await settings->load();
    if (!guard || !held)
        co_return;
    const std::optional<Place> place = settings->window();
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

QCoro::Task<QString> WindowPlace::save(QWidget *window, AppSettings *settings) {
    if (!window->property(ShownMark::property).toBool())
        co_return QString();
    Place place;
    place.maximized = window->isMaximized();
    place.rect = place.maximized ? window->normalGeometry() : window->geometry();
    if (!place.rect.isValid())
        co_return QString();
    co_return co_await settings->setWindow(place);
}
