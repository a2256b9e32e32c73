#pragma once

#include "params/ParameterTable.h"

#include <QObject>

class CompareWindow;
class DeviceControls;
class PanelStatusBar;
class ParameterTab;
class QMenu;
class QWidget;
class Session;

// "比较" on the parameter tab and the file menu's compare items: the main
// list against the device's values (read into a side copy) or against
// another parameter file, shown in the compare window; from there the rows
// that differ are written, or the device's values taken into the list.
class ParameterCompareActions : public QObject
{
    Q_OBJECT
public:
    ParameterCompareActions(Session &session, ParameterTab *tab, QMenu *menu, DeviceControls &controls,
                            QWidget *window);

    CompareWindow *window() const { return m_window; }
    void compareWithDevice();
    void compareWithFile(const QString &path);

signals:
    void message(const QString &text);

private:
    void writeDifferences(const QStringList &numbers);
    void takeDeviceValues();

    Session &m_session;
    DeviceControls &m_controls;
    CompareWindow *m_window;
    // The device's values of the last comparison with it.
    ParameterTable m_device;
};
