#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QLabel;
class QTabWidget;
class DialGauge;
class RoundLed;
class RockerSwitch;
class RtuTrend;

// The RTU I/O panel: Modbus settings and the instrument page.
class RtuTab : public QWidget
{
    Q_OBJECT
public:
    explicit RtuTab(QWidget *parent = nullptr);

    QLineEdit *slaveEdit() const { return m_slave; }
    QPushButton *applySlaveButton() const { return m_apply; }
    QCheckBox *autoReadBox() const { return m_autoRead; }
    QPushButton *readButton() const { return m_read; }
    QComboBox *rangeBox() const { return m_range; }
    // How long the slave may take to start its reply, in ms.
    QSpinBox *turnaroundBox() const { return m_turnaround; }
    DialGauge *gauge(int n) const { return m_gauges[n]; }
    QLabel *valueLabel(int n) const { return m_valueLabels[n]; }
    RoundLed *led(int n) const { return m_leds[n]; }
    RockerSwitch *rocker(int n) const { return m_rockers[n]; }
    RtuTrend *trend() const { return m_trend; }
    // The top of the gauges' scale for a range text ("0-5V" gives 5).
    static double rangeMaximum(const QString &range);
    // The value labels after the gauges changed.
    void showGaugeLabels();

private:
    QLineEdit *m_slave;
    QPushButton *m_apply;
    QCheckBox *m_autoRead;
    QPushButton *m_read;
    QComboBox *m_range;
    QSpinBox *m_turnaround;
    QTabWidget *m_pages;
    DialGauge *m_gauges[8];
    QLabel *m_valueLabels[8];
    RoundLed *m_leds[4];
    RockerSwitch *m_rockers[4];
    RtuTrend *m_trend;

    void applyRange();
};
