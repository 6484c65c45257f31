#pragma once

#include <QAccessible>

// Registers, once per process, the accessibility interface Interface for every object of
// class Widget (subclasses included). Call it from Widget's constructor.
template <typename Widget, typename Interface> void installAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            if (auto *widget = qobject_cast<Widget *>(object))
                return new Interface(widget);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}
