#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

// A single-line text field with a label above it and a hint inside it. Enter in the
// field emits submitted().
class TextField : public QWidget {
    Q_OBJECT
public:
    TextField(const QString &label, const QString &hint = {}, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return _edit; }
    QString text() const;
    void setText(const QString &text);
    // Puts a widget (an icon button) at the end of the field's line.
    void addTrailing(QWidget *widget);

signals:
    void submitted();

private:
    QLabel *_label;
    QLineEdit *_edit;
    QHBoxLayout *_row;
};
