#include "setup/network_picker.h"

#include "style/shown_text.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

NetworkPicker::NetworkPicker(QWidget *parent) : QComboBox(parent) {
    // As wide as the row allows, never as wide as its longest name.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    view()->setTextElideMode(Qt::ElideRight);
    view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(this, &QComboBox::activated, this,
                     [this](int index) { emit chosen(itemData(index).toString()); });
}

void NetworkPicker::setNetworks(const QStringList &names, const QString &manualValue,
                                const QString &manualText) {
    if (names != _names || count() != names.size() + 1) {
        const QSignalBlocker quiet(this);
        clear();
        for (const QString &name : names) {
            addItem(oneLineText(name), name);
            // The whole name, for a name the list has to cut.
            setItemData(count() - 1, oneLineText(name), Qt::ToolTipRole);
        }
        addItem(manualText, manualValue);
        _names = names;
    }
}

void NetworkPicker::setValue(const QString &value) {
    const int index = findData(value);
    if (index != currentIndex()) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
    }
}

QString NetworkPicker::value() const {
    return currentData().toString();
}

QString NetworkPicker::shownText() const {
    return _elided(currentText());
}

QString NetworkPicker::_elided(const QString &text) const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label one pixel in from each side of its field.
    return fontMetrics().elidedText(text, Qt::ElideRight, room.width() - 2);
}

void NetworkPicker::paintEvent(QPaintEvent *) {
    // As QComboBox paints itself, with the label cut to its field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = _elided(option.currentText);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
