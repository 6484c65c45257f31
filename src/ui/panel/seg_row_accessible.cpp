#include "panel/seg_row_accessible.h"

#include "panel/seg_row.h"

SegRowAccessible::SegRowAccessible(SegRow *row) : QAccessibleWidget(row, QAccessible::StaticText) {}

SegRow *SegRowAccessible::_row() const {
    return static_cast<SegRow *>(widget());
}

QString SegRowAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        return _row()->accessibleLabel();
    return QAccessibleWidget::text(t);
}
