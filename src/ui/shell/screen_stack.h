#pragma once

#include <QCoroTask>
#include <QStackedWidget>

class Screen;

// The screens of the window: the first screen at the bottom, others pushed over it.
// Only the top screen is shown. The back control closes the top screen; so does the
// Escape key, unless the screen declines. The first screen is never closed.
class ScreenStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit ScreenStack(QWidget *parent = nullptr);

    void push(Screen *screen);
    // Pushes the screen and completes when it has been closed.
    QCoro::Task<void> pushAndWait(Screen *screen);
    // Closes the top screen; the first screen stays.
    void pop();
    // Closes every screen above the first one.
    void popToFirst();
    // Closes this one screen wherever it stands; the screens above it stay. The first
    // screen is never closed.
    void close(Screen *screen);
    Screen *top() const;
    Screen *first() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _close(Screen *screen);
    void _showTop();
};
