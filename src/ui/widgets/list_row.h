#pragma once

#include "widgets/pressable.h"

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// A pressable list row: leading widget, a bold title with lines below it, and a trailing
// widget.
class ListRow : public Pressable {
    Q_OBJECT
public:
    explicit ListRow(QWidget *parent = nullptr);

    void setLeading(QWidget *widget);
    void setTrailing(QWidget *widget);
    QLabel *titleLabel() const { return _title; }
    // Adds a line under the title; a layout or a widget.
    void addLine(QWidget *widget);
    void addLine(QLayout *layout);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *_row;
    QVBoxLayout *_lines;
    QLabel *_title;
};
