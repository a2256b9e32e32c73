#pragma once

#include "rtu/RtuCsv.h"

#include <QWidget>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QValueAxis;

// The RTU trend: the eight analogue inputs over the last minutes, and
// every reading of the session kept for "导出CSV". Paused, the plot stands
// still while readings are still kept; resumed, it shows them all.
class RtuTrend : public QWidget
{
    Q_OBJECT
public:
    // A day of readings twice a second; beyond it the oldest tenth goes
    // (a longer record belongs in dtuctl rtu read --csv).
    static constexpr int MaxReadings = 200000;

    explicit RtuTrend(QWidget *parent = nullptr);

    void add(const RtuReading &reading);
    const QVector<RtuReading> &readings() const { return m_readings; }
    bool isPaused() const { return m_paused; }
    // Points on the plot now, per input.
    int plottedPoints() const;
    QPushButton *exportButton() const { return m_export; }
    QPushButton *pauseButton() const { return m_pause; }
    QComboBox *spanBox() const { return m_span; }

signals:
    // "导出CSV" was clicked: the window asks for the file.
    void exportRequested();

private:
    int spanMinutes() const;
    qint64 spanStart(qint64 now) const;
    void fitValues();
    void replot();
    void setPaused(bool paused);

    QVector<RtuReading> m_readings;
    bool m_paused = false;
    QChart *m_chart;
    QChartView *m_view;
    QLineSeries *m_series[8];
    QDateTimeAxis *m_time;
    QValueAxis *m_values;
    QComboBox *m_span;
    QPushButton *m_pause;
    QPushButton *m_export;
};
