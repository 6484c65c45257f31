#pragma once

#include <QAccessibleWidget>

class SegRow;

// What assistive technology sees of a readout line: one label, "230 V", and no parts.
class SegRowAccessible : public QAccessibleWidget {
public:
    explicit SegRowAccessible(SegRow *row);

    QString text(QAccessible::Text t) const override;
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }

private:
    SegRow *_row() const;
};
