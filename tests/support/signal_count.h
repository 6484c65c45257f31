#pragma once

#include <QObject>
#include <QPointer>

// How often an object has emitted a signal since the first time a test asked: the count
// lives on the object itself (a child that goes with it), so every probe made later
// reads the same count. Ask once before the emissions that matter.
class SignalCount : public QObject {
public:
    template <typename Object, typename Signal>
    static int of(const Object *object, Signal signal, const char *name) {
        auto *target = const_cast<Object *>(object);
        auto *count = target->template findChild<SignalCount *>(QString::fromLatin1(name),
                                                                Qt::FindDirectChildrenOnly);
        if (!count) {
            count = new SignalCount(target);
            count->setObjectName(QString::fromLatin1(name));
            QObject::connect(target, signal, count, [count] { ++count->_count; });
        }
        return count->_count;
    }

private:
    explicit SignalCount(QObject *parent) : QObject(parent) {}
    int _count = 0;
};
