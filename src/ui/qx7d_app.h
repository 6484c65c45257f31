#pragma once

#include <QObject>
#include <memory>

class HomePage;
class QApplication;
class QWidget;
class ScreenStack;

// The application: its name, theme and locale, and the window whose first screen is the
// home screen.
class Qx7dApp : public QObject {
    Q_OBJECT
public:
    // Sets the application-wide name, locale, fonts and theme.
    static void setUp(QApplication &app);

    explicit Qx7dApp(QObject *parent = nullptr);
    ~Qx7dApp() override;

    QWidget *window() const { return _window.get(); }
    ScreenStack *screens() const { return _screens; }
    HomePage *home() const { return _home; }
    void show();

private:
    std::unique_ptr<QWidget> _window;
    ScreenStack *_screens;
    HomePage *_home;
};
