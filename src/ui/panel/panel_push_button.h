#pragma once

#include "panel/panel_part.h"
#include "panel/panel_transition.h"

#include <QColor>
#include <functional>

// A round black press button of the front panel, with a coloured ring around it that
// shows the button's toggled state. Without an action it is disabled and drawn at
// 45 % opacity. Its whole box takes pointer presses; it keeps a pressed look from
// pointer down to pointer up or cancel, and Space or Enter press it from the keyboard.
class PanelPushButton : public PanelPart {
    Q_OBJECT

public:
    static constexpr qreal disabledOpacity = 0.45;
    static constexpr qreal ringWidth = 3;
    static constexpr qreal pressDepth = 2;

    explicit PanelPushButton(QWidget *parent = nullptr);

    QString label() const { return _label; }
    void setLabel(const QString &label);
    bool toggled() const { return _toggled; }
    void setToggled(bool toggled, bool animate = true);
    QColor color() const { return _color; }
    void setColor(QColor color);
    // Diameter of the cap, in design units.
    qreal capSize() const { return _capSize; }
    void setCapSize(qreal size);
    // Free height above and below the ring.
    qreal clearance() const { return _clearance; }
    void setClearance(qreal clearance);
    // A padlock drawn at the button's upper right: its channel, or the whole unit, is
    // locked. A locked button still takes taps (its action tells why nothing changes).
    bool locked() const { return _locked; }
    void setLocked(bool locked);
    bool hasTap() const { return bool(_onTap); }
    // The action of a completed tap; an empty one disables the button.
    void setOnTap(std::function<void()> onTap);

    bool pressed() const { return _pressed; }
    // Height of the button's box in design units.
    qreal boxHeight() const { return 2 * ringWidth + _capSize + 2 * _clearance; }
    // The part of a box centred on the button where it draws anything, focus ring and
    // padlock included, in design units; the rest of its box it leaves to the panel.
    static QRectF drawnArea(const QRectF &box, qreal capSize);

    // Runs the action when there is one, as a completed tap does.
    void tap();

    QSize sizeHint() const override;

signals:
    void pressedChanged(bool pressed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _setPressed(bool pressed);
    void _cancel();
    void _paintButton(QPainter &painter) const;
    void _paintLock(QPainter &painter, QPointF centre) const;

    QString _label;
    bool _toggled = false;
    QColor _color = Qt::green;
    qreal _capSize = 20;
    qreal _clearance = 12;
    bool _locked = false;
    std::function<void()> _onTap;

    bool _pressed = false;
    bool _tracking = false;  // a pointer press that may still end in a tap
    int _pressKey = 0;       // the key holding the button down, if any
    bool _showFocus = false; // focus came from the keyboard
    PanelTransition _ring;
};
