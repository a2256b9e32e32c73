#pragma once

#include <QObject>
#include <QTimer>

class DeviceControls;
class ModbusIo;
class PanelStatusBar;
class RtuTab;
class Session;
struct IoSnapshot;

// The RTU I/O panel: reads (by hand and automatic), the gauges, LEDs and
// rocker switches, the slave address, the trend and its CSV export.
class RtuController : public QObject
{
    Q_OBJECT
public:
    RtuController(Session &session, RtuTab *tab, PanelStatusBar *statusBar, DeviceControls &controls,
                  QObject *parent);

    ModbusIo *modbus() const { return m_modbus; }
    // Every RTU reading of the session into a CSV file ("导出CSV" without
    // its file dialog); false after telling the user why not.
    bool exportReadingsTo(const QString &path);

signals:
    void message(const QString &text);

private:
    void showInputs(const IoSnapshot &snapshot);
    // What the device holds for output k (1..4): remembered, in its tooltip.
    void showReported(int output, quint8 byte);
    void exportReadings();

    Session &m_session;
    RtuTab *m_tab;
    PanelStatusBar *m_statusBar;
    ModbusIo *m_modbus;
    QTimer m_autoReadTimer;
    // What the device last reported for each output (or confirmed by its
    // echo); -1 before it said anything.
    int m_reportedOutputs[4] = {-1, -1, -1, -1};
    bool m_readAskedFor = false;
};
