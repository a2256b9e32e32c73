/*
 * Swallows key presses on its target: every one in RefuseEvery mode, otherwise only those whose
 * text begins with a printable character.
 */
#include "PickOnlyFilter.h"

#include <QKeyEvent>

void PickOnlyFilter::install(QObject *target, Keys refused)
{
    target->installEventFilter(new PickOnlyFilter(refused, target));
}

bool PickOnlyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (m_refused == Keys::RefuseEvery)
            return true;
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        // Navigation keys carry empty text, so they pass.
        if (!typed.isEmpty() && typed.at(0).isPrint())
            return true;
    }
    return QObject::eventFilter(watched, event);
}
