#pragma once

#include "style/icons.h"

#include <QWidget>
#include <functional>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

// The bar at the top of a screen: back control, title, icon actions and a menu button.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Text set right after the title on the same line, in a smaller type.
    void setTitleSuffix(const QString &suffix, int pixelSize);
    void setBackVisible(bool visible);
    QToolButton *backButton() const { return _back; }

    // Icon actions appear in the order they are added, before the menu button.
    QToolButton *addAction(Icons::Name icon, const QString &tooltip);
    // Adds an item to the menu, made with its button at the first item: its text and
    // what choosing it does. Items appear in the order they are added. Pressing the
    // button, by pointer, keyboard or its accessible press action, opens the menu under
    // it.
    QAction *addMenuItem(const QString &text, std::function<void()> action);
    // The menu's button, or null before the first item.
    QToolButton *menuButton() const { return _menu; }
    // The menu that button opens, or null before setMenu.
    QMenu *menu() const { return _popup; }

signals:
    void backRequested();

private:
    QHBoxLayout *_layout;
    QToolButton *_back;
    QLabel *_title;
    QLabel *_suffix;
    QToolButton *_menu = nullptr;
    QMenu *_popup = nullptr;
};
