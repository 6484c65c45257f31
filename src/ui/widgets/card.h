#pragma once

#include <QFrame>

// A rounded surface that groups related content.
class Card : public QFrame {
    Q_OBJECT
public:
    enum class Level { Low, High };
    explicit Card(QWidget *parent = nullptr, Level level = Level::Low);
};
