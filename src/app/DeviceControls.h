#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>

class OperationRunner;
class QAction;
class QLabel;

// The controls that start a device operation, kept in step with the device:
// disabled while an operation runs (the status bar then says the device is
// busy), enabled again when it ends. A control may also depend on a
// condition of its own.
class DeviceControls : public QObject
{
    Q_OBJECT
public:
    DeviceControls(OperationRunner &operations, QLabel *busyLabel, QObject *parent = nullptr);

    void add(QObject *control, std::function<bool()> allowed = {});
    // Re-applies every control's state (after a condition changed).
    void refresh();

private:
    struct Control
    {
        QPointer<QObject> object;
        std::function<bool()> allowed;
    };

    OperationRunner &m_operations;
    QLabel *m_busyLabel;
    QVector<Control> m_controls;
};
