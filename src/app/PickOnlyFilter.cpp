#include "PickOnlyFilter.h"

#include <QEvent>

void PickOnlyFilter::install(QObject *target)
{
    target->installEventFilter(new PickOnlyFilter(target));
}

bool PickOnlyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return true;
    return QObject::eventFilter(watched, event);
}
