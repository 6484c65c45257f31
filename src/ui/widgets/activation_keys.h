#pragma once

#include <Qt>

// The keys that press a focused control. Buttons take Space from Qt already; Enter is
// added so that every pressable control answers the same keys.
inline bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

inline bool isActivationKey(int key) {
    return isEnterKey(key) || key == Qt::Key_Space || key == Qt::Key_Select;
}
