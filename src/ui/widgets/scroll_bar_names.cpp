/*
 * Names scroll bars from one application-wide event filter that acts on Polish events and leaves a
 * name that is already set untouched.
 */
#include "widgets/scroll_bar_names.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

void ScrollBarNames::install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    qApp->installEventFilter(new ScrollBarNames(qApp));
}

bool ScrollBarNames::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Polish) {
        if (auto *bar = qobject_cast<QScrollBar *>(watched); bar && bar->accessibleName().isEmpty())
            bar->setAccessibleName(bar->orientation() == Qt::Vertical
                                       ? QStringLiteral("세로 스크롤")
                                       : QStringLiteral("가로 스크롤"));
    }
    // False passes the event on, so the widget is still polished as usual.
    return false;
}
