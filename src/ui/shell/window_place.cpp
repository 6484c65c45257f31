#include "shell/window_place.h"

#include "registry/settings_file.h"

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

QCoro::Task<void> WindowPlace::restore(QWidget *window) {
    QPointer<QWidget> guard(window);
    const QJsonObject settings = co_await SettingsFile::load();
    if (!guard)
        co_return;
    const std::optional<Place> place = Place::fromJson(settings.value(kMember).toObject());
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
