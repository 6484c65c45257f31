#pragma once

#include <QDoubleSpinBox>

// The pause between bridges in seconds, written as the other screens write seconds:
// "3초", "0.5초" (no space, no needless decimal). Tenths of a second, 0 to 60.
class PauseSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit PauseSpinBox(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
};
