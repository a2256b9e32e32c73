/*
 * Keeps a list of controls and enables or disables them together from the runner's foreground busy
 * state, and passes device actions to the runner to run once it is idle.
 */
#include "DeviceControls.h"

#include "link/OperationRunner.h"

#include <QAction>
#include <QLabel>
#include <QWidget>

DeviceControls::DeviceControls(OperationRunner &operations, QWidget *busyIndicator, QObject *parent)
    : QObject(parent), m_operations(operations), m_busyIndicator(busyIndicator)
{
    connect(&operations, &OperationRunner::busyChanged, this, &DeviceControls::refresh);
    m_busyIndicator->hide();
}

void DeviceControls::add(QObject *control, std::function<bool()> allowed)
{
    m_controls.append({control, std::move(allowed)});
    // The new control takes the current state at once, so one added while busy starts disabled.
    refresh();
}

void DeviceControls::refresh()
{
    const bool busy = m_operations.isForegroundBusy();
    m_busyIndicator->setVisible(busy);
    for (const Control &c : m_controls) {
        // An empty condition counts as true.
        const bool enabled = !busy && (!c.allowed || c.allowed());
        // A control destroyed since add() leaves a null QPointer, which fails both casts and is
        // skipped.
        if (auto *widget = qobject_cast<QWidget *>(c.object))
            widget->setEnabled(enabled);
        else if (auto *action = qobject_cast<QAction *>(c.object))
            action->setEnabled(enabled);
    }
}

void DeviceControls::deviceAction(const QObject *control, std::function<void()> action)
{
    m_operations.whenIdle(std::move(action), control);
}
