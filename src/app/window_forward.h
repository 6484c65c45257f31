#pragma once

class QWidget;
class SingleInstance;

// The running application's answer to a second start: its window comes to the
// front, restored if it was minimized, and takes the focus.
class WindowForward {
public:
    static void attach(SingleInstance &instance, QWidget *window);
    static void bringForward(QWidget *window);
};
