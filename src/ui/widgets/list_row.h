#pragma once

#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// A tappable list row: leading widget, a bold title with lines below it, and a trailing
// widget. A click, Enter or Space activates it.
class ListRow : public QWidget {
    Q_OBJECT
public:
    explicit ListRow(QWidget *parent = nullptr);

    void setLeading(QWidget *widget);
    void setTrailing(QWidget *widget);
    QLabel *titleLabel() const { return _title; }
    // Adds a line under the title; a layout or a widget.
    void addLine(QWidget *widget);
    void addLine(QLayout *layout);

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QHBoxLayout *_row;
    QVBoxLayout *_lines;
    QLabel *_title;
    bool _hovered = false;
    bool _pressed = false;
};
