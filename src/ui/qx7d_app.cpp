#include "qx7d_app.h"

#include "home_page.h"
#include "screen_stack.h"
#include "theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLocale>

void Qx7dApp::setUp(QApplication &app) {
    QApplication::setApplicationName(QStringLiteral("QX7D"));
    QApplication::setApplicationDisplayName(QStringLiteral("QX7D"));
    QApplication::setApplicationVersion(QStringLiteral(QX7D_VERSION));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Theme::apply(app);
}

Qx7dApp::Qx7dApp(QObject *parent) : QObject(parent), _window(std::make_unique<QWidget>()) {
    _window->setWindowTitle(QStringLiteral("QX7D"));
    _window->resize(440, 780);
    _window->setMinimumSize(320, 480);
    auto *layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _screens = new ScreenStack(_window.get());
    layout->addWidget(_screens);
    _home = new HomePage(_screens, std::chrono::seconds(2), HomePage::FirstPoll::AfterFirstPaint);
    _screens->push(_home);
}

Qx7dApp::~Qx7dApp() = default;

void Qx7dApp::show() {
    _window->show();
    _home->setFocus();
}
