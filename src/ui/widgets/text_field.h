#pragma once

#include <QString>
#include <QWidget>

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
    // Puts a widget (an icon button) inside the field's border, at the end of its line;
    // the text stops before it.
    void setTrailing(QWidget *widget);

signals:
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _placeTrailing();

    QLabel *_label;
    QLineEdit *_edit;
    QWidget *_trailing = nullptr;
};
