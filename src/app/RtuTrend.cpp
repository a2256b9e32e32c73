/*
 * Plots the eight analogue inputs as line series against a time axis that covers the chosen span,
 * and keeps every reading in m_readings for export. add stores each reading and, unless the plot
 * is paused, updates the series in place. replot rebuilds every series from m_readings; it runs at
 * construction, on a span change and on resume. Both paths take the time axis's left edge from
 * spanStart and the value axis from fitValues. Non-finite values stay in the readings but are
 * never plotted.
 */
#include "RtuTrend.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

RtuTrend::RtuTrend(QWidget *parent) : QWidget(parent)
{
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_time = new QDateTimeAxis;
    m_time->setFormat(QStringLiteral("HH:mm:ss"));
    m_values = new QValueAxis;
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_values, Qt::AlignLeft);
    for (int n = 0; n < 8; ++n) {
        m_series[n] = new QLineSeries;
        m_series[n]->setName(QStringLiteral("AIN%1").arg(n));
        // Eight inputs, eight colours (the chart's own theme repeats after five).
        static const QColor colours[8] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44}, {214, 39, 40},
                                          {148, 103, 189}, {140, 86, 75}, {227, 119, 194}, {23, 190, 207}};
        m_series[n]->setPen(QPen(colours[n], 2));
        m_chart->addSeries(m_series[n]);
        m_series[n]->attachAxis(m_time);
        m_series[n]->attachAxis(m_values);
    }
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("ChartTrend"));
    m_view->setRenderHint(QPainter::Antialiasing);

    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("ComboBoxTrendSpan"));
    for (int minutes : {1, 5, 15, 60})
        m_span->addItem(tr("最近 %n 分钟", nullptr, minutes), minutes);
    // Index 1 is the five-minute span.
    m_span->setCurrentIndex(1);
    // A paused plot stands still; the new span shows when it resumes.
    connect(m_span, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_paused)
            replot();
    });
    m_pause = new QPushButton(tr("暂停"), this);
    m_pause->setObjectName(QStringLiteral("ButtonTrendPause"));
    connect(m_pause, &QPushButton::clicked, this, [this] { setPaused(!m_paused); });
    m_export = new QPushButton(tr("导出CSV"), this);
    m_export->setObjectName(QStringLiteral("ButtonExportCsv"));
    // Signal-to-signal connection: the widget only announces the click and leaves the file and the
    // export to whoever listens.
    connect(m_export, &QPushButton::clicked, this, &RtuTrend::exportRequested);

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("显示"), this));
    controls->addWidget(m_span);
    controls->addWidget(m_pause);
    controls->addStretch();
    controls->addWidget(m_export);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);
    // With no readings yet, replot draws empty series over a span that ends at the current clock
    // time.
    replot();
}

int RtuTrend::spanMinutes() const
{
    return m_span->currentData().toInt();
}

int RtuTrend::plottedPoints() const
{
    // Counts the AIN0 series only; the other series can hold fewer points when they skipped
    // non-finite values.
    return int(m_series[0]->count());
}

void RtuTrend::add(const RtuReading &reading)
{
    // At the cap, 20000 of the oldest readings (a tenth of 200000) go at once. The front removal
    // then shifts the vector once per 20000 readings rather than on every reading.
    if (m_readings.size() >= MaxReadings)
        m_readings.remove(0, MaxReadings / 10);
    m_readings.append(reading);
    // Paused, the reading is kept but the plot is left untouched; resuming calls replot, which
    // picks the reading up.
    if (m_paused)
        return;
    // New points at the right; those older than the span leave on the left.
    const qint64 now = reading.time.toMSecsSinceEpoch();
    const qint64 from = spanStart(now);
    for (int n = 0; n < 8; ++n) {
        const double v = reading.values.analogue[n];
        if (std::isfinite(v))
            m_series[n]->append(double(now), v);
        int old = 0;
        // The loop stops at the first point inside the span, so it relies on the points having
        // been appended in time order; the stale prefix then goes in one removePoints call.
        while (old < m_series[n]->count() && m_series[n]->at(old).x() < from)
            ++old;
        if (old > 0)
            m_series[n]->removePoints(0, old);
    }
    // The axis ends at the reading's own time, not at the clock.
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(from), reading.time);
    fitValues();
}

void RtuTrend::fitValues()
{
    // The values shown now decide the scale: a spike that has left the
    // span no longer flattens the rest.
    double low = 0, high = 1;
    for (QLineSeries *series : m_series)
        for (const QPointF &p : series->points()) {
            low = std::min(low, std::floor(p.y()));
            high = std::max(high, std::ceil(p.y()));
        }
    m_values->setRange(low, high);
    m_values->applyNiceNumbers();
}

qint64 RtuTrend::spanStart(qint64 now) const
{
    // Until the readings fill the span, the plot spreads what there is.
    const qint64 span = now - qint64(spanMinutes()) * 60000;
    const qint64 first = m_readings.isEmpty() ? span : m_readings.first().time.toMSecsSinceEpoch();
    // The axis begins at the oldest kept reading when that is newer than the span start, but never
    // later than one second before now, so the axis is always at least a second wide. For example,
    // with the span start at 700,000, a first reading at 990,000 and now = 1,000,000: min(990,000,
    // 999,000) = 990,000, then max with 700,000 is 990,000.
    return std::max(span, std::min(first, now - 1000));
}

void RtuTrend::replot()
{
    // The right edge is the last reading's time, so a resumed plot ends where the readings end
    // rather than at the clock.
    const qint64 now = m_readings.isEmpty() ? QDateTime::currentMSecsSinceEpoch()
                                            : m_readings.last().time.toMSecsSinceEpoch();
    const qint64 from = spanStart(now);
    for (int n = 0; n < 8; ++n) {
        QList<QPointF> points;
        for (const RtuReading &r : m_readings) {
            const double v = r.values.analogue[n];
            if (r.time.toMSecsSinceEpoch() >= from && std::isfinite(v))
                points.append({double(r.time.toMSecsSinceEpoch()), v});
        }
        m_series[n]->replace(points);
    }
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(now));
    fitValues();
}

void RtuTrend::setPaused(bool paused)
{
    m_paused = paused;
    m_pause->setText(paused ? tr("继续") : tr("暂停"));
    // Pausing only relabels the button. Resuming redraws from m_readings, which brings in the
    // readings that arrived while paused and any span change made meanwhile.
    if (!paused)
        replot();
}
