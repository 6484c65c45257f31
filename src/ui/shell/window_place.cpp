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
// Windows 10 and 11 frame a window with 8 px borders (most of them an invisible grip)
// and a title bar of about 31 px; the Linux desktops' title bars reach about 38 px.
constexpr QMargins kFrameEstimate(8, 40, 8, 8);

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

QMargins WindowPlace::frameEstimate() {
    return kFrameEstimate;
}

QRect WindowPlace::fit(const QRect &inside, const QMargins &frame, const QRect &available) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = inside.size().boundedTo(room);
    // The room's corners, where the inside's top left may go.
    const int left = available.left() + frame.left();
    const int top = available.top() + frame.top();
    const int x = std::clamp(inside.x(), left, left + room.width() - size.width());
    const int y = std::clamp(inside.y(), top, top + room.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect WindowPlace::centred(const QSize &size, const QMargins &frame, const QRect &available) {
    const QRect framed = available - frame;
    QRect inside(QPoint(), size.boundedTo(framed.size()));
    inside.moveTo(framed.x() + (framed.width() - inside.width()) / 2,
                  framed.y() + (framed.height() - inside.height()) / 2);
    return fit(inside, frame, available);
}

QRect WindowPlace::onScreens(const QRect &saved, const QList<QRect> &screens,
                             const QMargins &frame) {
    if (screens.isEmpty())
        return saved;
    const QRect strip(saved.x(), saved.y(), saved.width(), kStripHeight);
    const QRect *home = nullptr;
    qint64 homeArea = -1;
    for (const QRect &screen : screens) {
        const QRect shown = strip.intersected(screen);
        if (shown.height() < kStripHeight || shown.width() < std::min(kStripWidth, saved.width()))
            continue;
        const QRect held = saved.intersected(screen);
        const qint64 area = qint64(held.width()) * held.height();
        if (area > homeArea) {
            home = &screen;
            homeArea = area;
        }
    }
    if (home)
        return fit(saved, frame, *home);
    return centred(saved.size(), frame, screens.first());
}

QCoro::Task<void> WindowPlace::restore(QWidget *window, AppSettings *settings) {
    QPointer<QWidget> guard(window);
    const QPointer<AppSettings> held(settings);
    co_await settings->load();
    if (!guard || !held)
        co_return;
    const std::optional<Place> place = settings->window();
    if (!place) {
        // The first window opens in the middle of the screen the desktop gives it.
        if (const QScreen *screen = window->screen())
            window->setGeometry(
                centred(window->size(), kFrameEstimate, screen->availableGeometry()));
        co_return;
    }
    const QRect rect = onScreens(place->rect, availableScreens(), kFrameEstimate);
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

QCoro::Task<Result<void>> WindowPlace::save(QWidget *window, AppSettings *settings) {
    if (!window->property(ShownMark::property).toBool())
        co_return Result<void>::done();
    Place place;
    place.maximized = window->isMaximized();
    place.rect = place.maximized ? window->normalGeometry() : window->geometry();
    if (!place.rect.isValid())
        co_return Result<void>::done();
    co_return co_await settings->setWindow(place);
}
