#pragma once

#include <QObject>
#include <QVector>

class DeviceControls;
class PanelStatusBar;
class ParameterTab;
class Session;
struct PortInfo;

// The serial and TCP settings of the first tab: the port list that follows
// the adapters, the speed and format boxes, the open/close button, the
// maintenance connection and the port's state in the status bar.
class PortController : public QObject
{
    Q_OBJECT
public:
    PortController(Session &session, ParameterTab *tab, PanelStatusBar *statusBar, DeviceControls &controls,
                   QObject *parent);

    // Puts the built-in simulated device first in the port list.
    void addSimulatedPort(const QString &devicePath);
    // The port list now: the system's ports (and the simulated device).
    void showPorts(const QVector<PortInfo> &ports);
    // Chooses the listed port `name`, or shows it as typed text.
    void selectPort(const QString &name);
    // The device name of the chosen entry, or the typed path.
    QString selectedPortName() const;
    // The open/close action with the boxes' settings.
    void toggleSerialPort();
    // The port chosen last time, and its speed and format unless a
    // parameter file is loaded (it brings its own).
    void restorePortChoice();
    // A loaded parameter file's speed and format (empty: leave the box).
    void applyFileSettings(const QString &baudText, const QString &formatText);
    // Remembers the port and its settings for the next start.
    void saveChoice() const;

private:
    void portSettingPicked(int &lastIndex, int index);
    void chooseBoxes(const QString &baudText, const QString &formatText);

    Session &m_session;
    ParameterTab *m_tab;
    DeviceControls &m_controls;
    bool m_simulatedPort = false;
    // The entries last picked: only a pick of another one reopens the port.
    int m_baudIndex = -1;
    int m_formatIndex = -1;
};
