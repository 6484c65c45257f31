#pragma once

#include <QComboBox>
#include <QStringList>

// The drop-down list of networks a bridge sees: one item per name, in order, then one
// for typing a name. Each item keeps its value apart from what it shows: a name is
// shown on one line (oneLineText(): no control or direction mark acts on it) and cut
// with an ellipsis when it does not fit, in the closed box as in the open list.
class NetworkPicker : public QComboBox {
    Q_OBJECT
public:
    explicit NetworkPicker(QWidget *parent = nullptr);

    // Replaces the items (only when the names changed, so an open list stays as it is)
    // and shows the item of `value`.
    void setNetworks(const QStringList &names, const QString &manualValue,
                     const QString &manualText);
    void setValue(const QString &value);
    QString value() const;

    // What the closed box shows of the current item at its present width.
    QString shownText() const;

signals:
    // The person chose an item; its value.
    void chosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _elided(const QString &text) const;

    QStringList _names;
};
