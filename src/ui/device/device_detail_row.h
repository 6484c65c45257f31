#pragma once

#include <QWidget>

class QLabel;

// One compact row of the device screen's details: a label on the left, its value on
// the right, and an optional second line under the label.
//
// Assistive technology reads the row as one text, "label, value", with the second
// line as its description; the labels inside are not read separately.
class DeviceDetailRow : public QWidget {
    Q_OBJECT
public:
    explicit DeviceDetailRow(const QString &label, QWidget *parent = nullptr);

    QString label() const;
    QString value() const;
    QString note() const;
    // Each returns at once when nothing changed.
    void setValue(const QString &value);
    void setNote(const QString &note);

    // "label, value", as a screen reader says it.
    QString spokenText() const;

private:
    void _announce();

    QLabel *_label;
    QLabel *_note;
    QLabel *_value;
};
