#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>

class OperationRunner;
class QAction;
class QWidget;

// The controls that start a device operation, kept in step with the device:
// disabled while an operation runs (the status bar then says the device is
// busy), enabled again when it ends. A control may also depend on a
// condition of its own.
class DeviceControls : public QObject
{
    Q_OBJECT
public:
    DeviceControls(OperationRunner &operations, QWidget *busyIndicator, QObject *parent = nullptr);

    void add(QObject *control, std::function<bool()> allowed = {});
    // Runs a control's device action now, or once the running operation
    // has ended. What still arrives while the controls are disabled (a
    // click during an automatic read, a tab change) waits its turn, once
    // per control however often it was clicked meanwhile.
    void deviceAction(const QObject *control, std::function<void()> action);
    OperationRunner &operations() { return m_operations; }
    // Re-applies every control's state (after a condition changed).
    void refresh();

private:
    struct Control
    {
        QPointer<QObject> object;
        std::function<bool()> allowed;
    };

    OperationRunner &m_operations;
    QWidget *m_busyIndicator;
    QVector<Control> m_controls;
};
