#pragma once

#include <QFrame>

class QLabel;

// A card that tells the outcome of something the person did: in the error-container
// colours for a failure, in the secondary-container colours otherwise.
class MessageCard : public QFrame {
    Q_OBJECT
public:
    explicit MessageCard(QWidget *parent = nullptr);

    void setMessage(const QString &text, bool bad);
    QString text() const;
    bool isBad() const { return _bad; }

private:
    QLabel *_label;
    bool _bad = false;
};
