/*
 * Lays out a label, a value and an optional note in a grid, and presents them to assistive
 * technology as a single static text. The setters ignore unchanged text; otherwise they update the
 * label and send an accessibility event, a name change for the value and a description change for
 * the note.
 */
#include "device/device_detail_row.h"

#include "style/theme.h"
#include "widgets/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QLabel>

namespace {

// Reads its texts from the row at the time of the query, so it holds no copy that could go stale.
// The casts to DeviceDetailRow hold because the constructor takes nothing else.
class DetailRowAccessible : public QAccessibleWidget {
public:
    explicit DetailRowAccessible(DeviceDetailRow *row)
        : QAccessibleWidget(row, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto *row = static_cast<const DeviceDetailRow *>(widget());
        if (t == QAccessible::Name)
            return row->spokenText();
        if (t == QAccessible::Description)
            return row->note();
        return QAccessibleWidget::text(t);
    }
    // Reporting no children keeps the inner labels from being read a second time.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

} // namespace

DeviceDetailRow::DeviceDetailRow(const QString &label, QWidget *parent) : QWidget(parent) {
    installAccessible<DeviceDetailRow, DetailRowAccessible>();
    const auto &r = Theme::roles();
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 6, 16, 6);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(2);
    _label = new QLabel(label, this);
    _label->setFont(Theme::font(14));
    Theme::tint(_label, r.onSurfaceVariant);
    grid->addWidget(_label, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    _value = new QLabel(this);
    _value->setFont(Theme::font(14));
    // Without this QLabel guesses the format, and a value that looks like markup would be rendered
    // instead of shown as it is.
    _value->setTextFormat(Qt::PlainText);
    _value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    _value->setWordWrap(true);
    Theme::tint(_value, r.onSurface);
    grid->addWidget(_value, 0, 1);
    // The value column takes all the spare width, which gives long values room before they wrap.
    grid->setColumnStretch(1, 1);
    // The second line runs under the label and on under the value.
    _note = new QLabel(this);
    _note->setFont(Theme::font(12));
    _note->setTextFormat(Qt::PlainText);
    _note->setWordWrap(true);
    Theme::tint(_note, r.onSurfaceVariant);
    _note->hide();
    grid->addWidget(_note, 1, 0, 1, 2);
}

QString DeviceDetailRow::label() const {
    return _label->text();
}

QString DeviceDetailRow::value() const {
    return _value->text();
}

QString DeviceDetailRow::note() const {
    return _note->text();
}

QString DeviceDetailRow::spokenText() const {
    return label() + QStringLiteral(", ") + value();
}

void DeviceDetailRow::setValue(const QString &value) {
    if (value == _value->text())
        return;
    _value->setText(value);
    _announce();
}

void DeviceDetailRow::setNote(const QString &note) {
    if (note == _note->text())
        return;
    _note->setText(note);
    // An empty note is hidden, so the row shrinks back to one line.
    _note->setVisible(!note.isEmpty());
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

// The value is part of the spoken name, so a new value is announced as a changed name.
void DeviceDetailRow::_announce() {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
