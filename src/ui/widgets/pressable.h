#pragma once

#include <QWidget>

class QPainter;
class QPainterPath;

// A surface that is pressed as a whole: a card, a list row. A click inside it, Enter,
// Space or a screen reader's press action activates it. While it is under the pointer,
// focused or pressed, paintStateLayer() lays the matching on-surface layer over it.
//
// For assistive technology it is a button whose name is its accessible name and whose
// press action activates it.
class Pressable : public QWidget {
    Q_OBJECT
public:
    explicit Pressable(QWidget *parent = nullptr);

    // What a press does: emits activated().
    void activate();
    bool isPressed() const { return _pressed; }

signals:
    void activated();

protected:
    // Lays the state layer of the moment over the given shape.
    void paintStateLayer(QPainter &painter, const QPainterPath &shape) const;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool _pressed = false;
};
