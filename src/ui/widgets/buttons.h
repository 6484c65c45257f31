#pragma once

#include "style/icons.h"

#include <QString>
#include <optional>

class QPushButton;
class QToolButton;
class QWidget;

// The Material button styles of the theme. Every button takes keyboard focus, and
// Enter or Space presses it.
class Buttons {
public:
    enum class Kind { Filled, Tonal, Outlined, Text };

    static QPushButton *make(Kind kind, const QString &label,
                             std::optional<Icons::Name> icon = std::nullopt,
                             QWidget *parent = nullptr);
    static QPushButton *filled(const QString &label, std::optional<Icons::Name> icon = std::nullopt,
                               QWidget *parent = nullptr) {
        return make(Kind::Filled, label, icon, parent);
    }
    static QPushButton *outlined(const QString &label,
                                 std::optional<Icons::Name> icon = std::nullopt,
                                 QWidget *parent = nullptr) {
        return make(Kind::Outlined, label, icon, parent);
    }
    static QPushButton *text(const QString &label, QWidget *parent = nullptr) {
        return make(Kind::Text, label, std::nullopt, parent);
    }

    // An icon-only button; the tooltip is also its accessible name.
    static QToolButton *icon(Icons::Name icon, const QString &tooltip, QWidget *parent = nullptr,
                             bool tonal = false);
};
